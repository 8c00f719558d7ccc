// The external controller double: one object per server process that records every IExternalController
// call with its arguments, hands out queued commands and signals the command event it named in Register.
#pragma once

#include "ExternalControllerTest.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace vexo::test {

class ExternalControllerDouble final : public IExternalController, public IExternalControllerTest {
public:
    // The server holds the first reference for the life of its process.
    ExternalControllerDouble();
    ~ExternalControllerDouble();
    ExternalControllerDouble(const ExternalControllerDouble&) = delete;
    ExternalControllerDouble& operator=(const ExternalControllerDouble&) = delete;

    // True once a client has taken the object and every client reference and server lock is gone again;
    // false when no client came within firstClient.
    bool WaitUntilUnused(std::chrono::milliseconds firstClient);
    // IClassFactory::LockServer.
    void Lock(bool lock);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IExternalController
    HRESULT STDMETHODCALLTYPE Reserved3() override;
    HRESULT STDMETHODCALLTYPE Reserved4() override;
    HRESULT STDMETHODCALLTYPE Reserved5() override;
    HRESULT STDMETHODCALLTYPE Reserved6() override;
    HRESULT STDMETHODCALLTYPE SetFileName(BSTR name) override;
    HRESULT STDMETHODCALLTYPE Register(BSTR* eventName, ULONG processId) override;
    HRESULT STDMETHODCALLTYPE GetCommand(BSTR* command, LONG* argument) override;
    HRESULT STDMETHODCALLTYPE BeginTrackList() override;
    HRESULT STDMETHODCALLTYPE AddAudioTrack(LONG track, BSTR name, BSTR description) override;
    HRESULT STDMETHODCALLTYPE AddSubtitleTrack(LONG track, BSTR name, BSTR description) override;
    HRESULT STDMETHODCALLTYPE AddMenu(LONG menuId, BSTR name) override;
    HRESULT STDMETHODCALLTYPE AddChapter(LONG chapter, BSTR name) override;
    HRESULT STDMETHODCALLTYPE SetMetadata(BSTR data, ULONG size) override;
    HRESULT STDMETHODCALLTYPE EndTrackList() override;
    HRESULT STDMETHODCALLTYPE Detach() override;
    HRESULT STDMETHODCALLTYPE GetPreferredAudioLanguage(BSTR* language) override;
    HRESULT STDMETHODCALLTYPE GetPreferredSubtitleLanguage(BSTR* language) override;
    HRESULT STDMETHODCALLTYPE SetCurrentAudioTrack(LONG track) override;
    HRESULT STDMETHODCALLTYPE SetCurrentSubtitleTrack(LONG track) override;
    HRESULT STDMETHODCALLTYPE SetDuration(ULONG tenthsOfSecond) override;
    HRESULT STDMETHODCALLTYPE SetFileSize(ULONG high, ULONG low) override;

    // IExternalControllerTest
    HRESULT STDMETHODCALLTYPE TakeRecord(BSTR* lines) override;
    HRESULT STDMETHODCALLTYPE WaitForCall(BSTR method, ULONG timeoutMs) override;
    HRESULT STDMETHODCALLTYPE QueueCommand(BSTR command, LONG argument) override;
    HRESULT STDMETHODCALLTYPE SignalEvent() override;
    HRESULT STDMETHODCALLTYPE SetEventName(BSTR name) override;
    HRESULT STDMETHODCALLTYPE SetPreferredLanguages(HRESULT audioResult, BSTR audio, HRESULT subtitleResult,
                                                    BSTR subtitle) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE GetProcessId(ULONG* processId) override;

private:
    enum class NameMode { Unique, Given, None };
    struct Command {
        std::wstring text;
        LONG argument;
    };
    struct Reply {
        HRESULT result = S_OK;
        std::wstring text;
        bool null = false;
    };

    void record(std::string line);
    HRESULT replyLanguage(const char* method, const Reply& reply, BSTR* language);
    void resetLocked();

    std::atomic<ULONG> m_References{1};

    // Guards everything below; a leaf lock, never held while calling out of the object.
    std::mutex m_Lock;
    std::condition_variable m_Changed;  // the record, the references or the locks changed
    bool m_Used = false;                // a client has held a reference
    int m_ServerLocks = 0;
    std::vector<std::string> m_Record;
    std::deque<Command> m_Commands;
    HANDLE m_Event = nullptr;  // the command event of the last Register, none before
    NameMode m_NameMode = NameMode::Unique;
    std::wstring m_GivenName;
    unsigned m_NamesMade = 0;
    Reply m_AudioLanguage;
    Reply m_SubtitleLanguage;
};

}  // namespace vexo::test
