// The demultiplexer's link to the external controller, a local server outside this system: attaching to it
// when the main thread starts, the command thread that turns its commands into control calls, and the one
// reference to it that the main thread, the command thread and the application's threads share.
// Windows builds only.
#pragma once

#include "VexoDemuxControl.h"

#include "platform/baseclasses/CAMEvent.h"
#include "support/ComPtr.h"
#include "support/NamedThread.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace vexo {

class MenuDriver;

// After a failed or abandoned wait for the command event, before the next.
inline constexpr DWORD kCommandRetryMs = 100;

// The file name the controller is told: the part behind the last backslash, cut to its first 49
// characters and "..." when longer than 50.
std::wstring ControllerFileName(const std::wstring& path);

class ExternalControllerLink {
public:
    // The controller's commands become calls of control; its preferred languages go to the driver.
    ExternalControllerLink(IDemuxMenuControl& control, MenuDriver& driver);
    // Stops the command thread and lets the controller go.
    ~ExternalControllerLink();
    ExternalControllerLink(const ExternalControllerLink&) = delete;
    ExternalControllerLink& operator=(const ExternalControllerLink&) = delete;

    // Read by Attach: set it before the input connects for it to count.
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    bool Enabled() const { return m_bEnabled.load(); }
    // The full path of the file being played, kept for Attach (the graph is at hand while connecting).
    void SetFilePath(const std::wstring& path);

    // On the main thread, with COM initialised for it in the multithreaded apartment: creates the
    // controller when enabled and none is held, registers, starts the command thread on the event it
    // named, takes the preferred languages and tells it the file name.
    void Attach();
    // Tells an attached controller that the filter lets go; the reference stays until Release.
    void Detach();
    // The command thread stops, then its event is closed and the reference let go (the main thread's end,
    // the filter's destruction).
    void Release();

    // The controller with a reference for this use, or none.
    ComPtr<IExternalController> Get() const;
    bool Active() const { return m_bActive.load(); }
    bool CommandThreadRunning() const { return m_CommandThread.IsRunning(); }

private:
    static std::uint32_t CommandThreadBody(NamedThread& thread);
    void RunCommands(HANDLE commandEvent);
    void TakePreferredLanguages(IExternalController* controller);

    IDemuxMenuControl& m_Control;
    MenuDriver& m_Driver;
    std::atomic<bool> m_bEnabled{true};
    std::atomic<bool> m_bActive{false};

    // Guards m_Controller, m_CommandEvent and m_FilePath; a leaf lock, never held across a call to the
    // controller.
    mutable std::mutex m_Lock;
    ComPtr<IExternalController> m_Controller;
    HANDLE m_CommandEvent = nullptr;
    std::wstring m_FilePath;

    // Raised to end the command thread's wait; manual reset.
    CAMEvent m_StopCommands{TRUE};
    NamedThread m_CommandThread;
};

}  // namespace vexo
