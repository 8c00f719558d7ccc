// The input capture: the viewer's keys and pointer in the player's windows, turned into menu events
// for the demultiplexer, which owns no window of its own. Three ways in, all inside the player's process:
// a hidden message window that the graph's video window drains its input to, a key hook on the player's
// user-interface thread and a pointer hook on the thread of its video window. Windows only.
//
// The hooks and the windows they use are process-wide, and so is the state they read: one capture owns
// it at a time. A capture that starts takes it over from the one before, whose hooks are removed.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <control.h>

#include <atomic>
#include <cstdint>

#include "playback/MenuEvents.h"
#include "support/Win32Thread.h"

namespace vexo {

// What the capture needs of its filter. post and postUnlessStopped are called on the player's threads
// from inside the hooks and must not block; the rest is called on the capture's own thread.
class CaptureTarget {
public:
    virtual ~CaptureTarget() = default;
    // The IVideoWindow of the graph's video renderer, with a reference for the caller; none while there
    // is none. It must not hold the graph itself, even for a moment: its last release could then run
    // the filter's teardown on the capture's thread.
    virtual HRESULT videoWindow(IVideoWindow** window) = 0;
    virtual void post(MenuEventId event, std::int32_t a, std::int32_t b) = 0;
    // Nothing is posted while the filter is stopped.
    virtual void postUnlessStopped(MenuEventId event, std::int32_t a, std::int32_t b) = 0;
    // The filter's IUnknown, for its control interfaces (whose calls may wait for its main thread). The
    // filter stops the capture before it leaves its graph, so it lives while the capture runs.
    virtual IUnknown* controlObject() = 0;
};

class InputCapture {
public:
    // How long stopping waits for the capture thread to close its window and end: longer than a control
    // call the thread may be making waits for the filter's main thread.
    static constexpr DWORD kStopWaitMs = 10000;

    explicit InputCapture(CaptureTarget& target);
    InputCapture(const InputCapture&) = delete;
    InputCapture& operator=(const InputCapture&) = delete;
    ~InputCapture();

    // Takes the process-wide state over and starts the capture thread, which makes the message window,
    // hooks the player's windows and makes the message window the drain of the video renderer's window
    // once the graph has one. False when the thread cannot start.
    bool StartCapture();
    // Ends the capture thread (bounded), which destroys its message window; removes the hooks this capture
    // set. A capture that no longer owns the state leaves it to its new owner.
    void StopCapture();
    // The video picture's size, for the pointer mapping.
    void SetVideoSize(std::int32_t width, std::int32_t height);

    // For tests: what the capture found and set.
    struct Snapshot {
        bool owner = false;
        HWND messageWindow = nullptr;
        HWND mainWindow = nullptr;
        HWND videoWindow = nullptr;
        bool keyHook = false;
        bool pointerHook = false;
        std::int32_t videoWidth = 0;
        std::int32_t videoHeight = 0;
        std::int32_t trickValue = 0;
        // The capture thread has searched the player's windows (and hooked what it found).
        bool hooksSearched = false;
    };
    Snapshot State() const;
    // True once the capture thread has made its message window and searched for the player's windows,
    // or has ended; false when timeoutMs passed first.
    bool WaitUntilReady(DWORD timeoutMs) const;

private:
    DWORD Run();
    // Ends this capture's thread (bounded) and closes its handle; no state lock held.
    void EndThread();

    CaptureTarget& m_Target;
    // Set by StopCapture, waited for with the messages by the capture thread.
    const HANDLE m_hQuit;
    // Set once the capture thread is ready (or gave up).
    const HANDLE m_hReady;
    // A plain Win32Thread: it pumps the message window's messages until asked to end, and a stop that
    // waited long enough lets it go. Started and ended by Start and Stop only, which the ownership lock
    // serialises.
    Win32Thread m_Thread;
    std::atomic<HWND> m_MessageWindow{nullptr};
    std::atomic<std::int32_t> m_VideoWidth{0};
    std::atomic<std::int32_t> m_VideoHeight{0};
};

}  // namespace vexo
