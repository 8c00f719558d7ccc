/*
 * Plays the controller's side for a test: calls on the controller interface become text lines in a
 * record, and their answers come from state set through the test interface. Plain notifications go
 * through record(), while Register, GetCommand and the language getters hold the lock themselves,
 * so that their line and the state behind it stay in step. QueueCommand fills a queue that
 * GetCommand empties, and the event made by Register tells the registrant to look. One mutex and
 * one condition variable serve both WaitForCall and the server's wait for its end.
 */
#include "ExternalControllerDouble.h"

#include <cstdio>
#include <utility>

namespace vexo::test {

namespace {

// A BSTR as the record shows it: quoted, printable ASCII as it is, anything else as \uXXXX; null unquoted.
std::string quoted(BSTR text) {
    // COM treats a null BSTR as an empty string, but the record keeps them apart: null against "".
    if (!text) return "null";
    std::string out = "\"";
    const UINT length = SysStringLen(text);
    for (UINT i = 0; i < length; ++i) {
        const wchar_t c = text[i];
        if (c == L'"' || c == L'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        }
    }
    return out + '"';
}

// The bytes a BSTR holds (its byte length, odd lengths included), as lower-case hex; null unquoted.
std::string hexBytes(BSTR data) {
    if (!data) return "null";
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const UINT size = SysStringByteLen(data);
    std::string out;
    out.reserve(size * 2);
    for (UINT i = 0; i < size; ++i) {
        char pair[3];
        // Two digits for each byte, zero-padded: 0x0a and 0xff give 0aff.
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        out += pair;
    }
    return out;
}

std::string number(long long value) { return std::to_string(value); }

std::string narrowAscii(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Passes the length, so embedded nulls survive. An empty string gives an allocated BSTR of length
// zero, not null; the receiver frees it.
BSTR copy(const std::wstring& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// Null and empty both come out empty; callers that must tell them apart test the pointer
// themselves.
std::wstring text(BSTR value) { return value ? std::wstring(value, SysStringLen(value)) : std::wstring(); }

}  // namespace

// No lock is needed yet, as no other thread can know the object.
ExternalControllerDouble::ExternalControllerDouble() { resetLocked(); }

ExternalControllerDouble::~ExternalControllerDouble() {
    if (m_Event) CloseHandle(m_Event);
}

// Waits in two steps: a bounded one for the first client, then an unbounded one for the last to
// go. Without m_Used the starting count of 1 would pass for "everyone has left" at once.
bool ExternalControllerDouble::WaitUntilUnused(std::chrono::milliseconds firstClient) {
    std::unique_lock lock(m_Lock);
    if (!m_Changed.wait_for(lock, firstClient, [&] { return m_Used; })) return false;
    // The one remaining reference is the server's own.
    m_Changed.wait(lock, [&] { return m_References.load() == 1 && m_ServerLocks == 0; });
    return true;
}

void ExternalControllerDouble::Lock(bool lock) {
    std::lock_guard guard(m_Lock);
    m_ServerLocks += lock ? 1 : -1;
    // A server lock counts as a client even if no reference was ever taken.
    if (lock) m_Used = true;
    m_Changed.notify_all();
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    // IUnknown is answered with the same base each time, since COM compares these pointers to tell
    // whether two interfaces belong to one object.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IExternalController)) {
        *object = static_cast<IExternalController*>(this);
    } else if (IsEqualIID(iid, IID_IExternalControllerTest)) {
        *object = static_cast<IExternalControllerTest*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE ExternalControllerDouble::AddRef() {
    const ULONG count = ++m_References;
    // The step from 1 to 2 is the first reference beyond the server's own. It needs no notify: the
    // waiter tests m_Used again when Release gets back to 1, or when its bound runs out.
    if (count == 2) {
        std::lock_guard guard(m_Lock);
        m_Used = true;
    }
    return count;
}

ULONG STDMETHODCALLTYPE ExternalControllerDouble::Release() {
    const ULONG count = --m_References;
    if (count == 1) {
        // Under the lock, so that a waiter between its test and its wait cannot miss it.
        std::lock_guard guard(m_Lock);
        m_Changed.notify_all();
    } else if (count == 0) {
        delete this;
    }
    // A local copy, as the object may be deleted by now.
    return count;
}

// Takes m_Lock, which is not recursive, so a method that already holds it must append to m_Record
// itself.
void ExternalControllerDouble::record(std::string line) {
    std::lock_guard guard(m_Lock);
    m_Record.push_back(std::move(line));
    m_Changed.notify_all();
}

// The reserved slots fail, but leave a line first, so a test can see that a client called one.
HRESULT STDMETHODCALLTYPE ExternalControllerDouble::Reserved3() {
    record("Reserved3");
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE ExternalControllerDouble::Reserved4() {
    record("Reserved4");
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE ExternalControllerDouble::Reserved5() {
    record("Reserved5");
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE ExternalControllerDouble::Reserved6() {
    record("Reserved6");
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::SetFileName(BSTR name) {
    record("SetFileName " + quoted(name));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::Register(BSTR* eventName, ULONG processId) {
    std::lock_guard guard(m_Lock);
    std::string line = "Register " + number(processId);
    if (!eventName) {
        m_Record.push_back(line + " -> E_POINTER");
        m_Changed.notify_all();
        return E_POINTER;
    }
    *eventName = nullptr;
    // Commands go to the last one registered.
    if (m_Event) {
        CloseHandle(m_Event);
        m_Event = nullptr;
    }
    std::wstring name;
    // The counter is not touched by Reset, so names keep differing within a process: in process
    // 1234 the first ends in -1234-1, the next in -1234-2.
    if (m_NameMode == NameMode::Unique) {
        name =
            L"VexoControllerCommand-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++m_NamesMade);
    } else if (m_NameMode == NameMode::Given) {
        name = m_GivenName;
    }
    // With NameMode::None this stays S_OK: the caller gets a null name and no event, and the line
    // ends in "-> null".
    HRESULT hr = S_OK;
    if (m_NameMode != NameMode::None) {
        // Auto-reset: one signal releases one wait of the registrant.
        m_Event = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
        if (!m_Event) {
            hr = HRESULT_FROM_WIN32(GetLastError());
        } else {
            *eventName = copy(name);
            // QueueCommand had no event to signal for commands queued before this registration, so
            // they are announced now.
            if (!m_Commands.empty()) SetEvent(m_Event);
        }
    }
    m_Record.push_back(line + " -> " + quoted(*eventName));
    m_Changed.notify_all();
    return hr;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::GetCommand(BSTR* command, LONG* argument) {
    // Checked before the lock is taken, because record() locks too.
    if (!command || !argument) {
        record("GetCommand -> E_POINTER");
        return E_POINTER;
    }
    std::lock_guard guard(m_Lock);
    *command = nullptr;
    *argument = 0;
    // An empty queue is a success code with a null command and argument 0, so a caller has to
    // compare with S_FALSE; FAILED() does not catch it.
    HRESULT hr = S_FALSE;
    std::string line = "GetCommand -> ";
    if (m_Commands.empty()) {
        line += "none";
    } else {
        *command = copy(m_Commands.front().text);
        *argument = m_Commands.front().argument;
        m_Commands.pop_front();
        // Read from the out parameters, as the queue entry is already gone. A command "play" with
        // 3 gives: GetCommand -> "play" 3
        line += quoted(*command) + " " + number(*argument);
        hr = S_OK;
        // The event is auto-reset: two commands queued before one wait would leave the second unsignalled.
        if (!m_Commands.empty() && m_Event) SetEvent(m_Event);
    }
    m_Record.push_back(std::move(line));
    m_Changed.notify_all();
    return hr;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::BeginTrackList() {
    record("BeginTrackList");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::AddAudioTrack(LONG track, BSTR name, BSTR description) {
    record("AddAudioTrack " + number(track) + " " + quoted(name) + " " + quoted(description));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::AddSubtitleTrack(LONG track, BSTR name, BSTR description) {
    record("AddSubtitleTrack " + number(track) + " " + quoted(name) + " " + quoted(description));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::AddMenu(LONG menuId, BSTR name) {
    record("AddMenu " + number(menuId) + " " + quoted(name));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::AddChapter(LONG chapter, BSTR name) {
    record("AddChapter " + number(chapter) + " " + quoted(name));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::SetMetadata(BSTR data, ULONG size) {
    // The BSTR's own bytes and the size passed stand side by side, so a test can compare them:
    // bytes 0a ff with size 2 give "SetMetadata 0aff 2".
    record("SetMetadata " + hexBytes(data) + " " + number(size));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::EndTrackList() {
    record("EndTrackList");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::Detach() {
    record("Detach");
    return S_OK;
}

// The caller holds m_Lock, which also keeps the referenced reply from changing while it is copied.
// The line is added before the pointer check, so a call with a null pointer is recorded too.
HRESULT ExternalControllerDouble::replyLanguage(const char* method, const Reply& reply, BSTR* language) {
    m_Record.push_back(method);
    m_Changed.notify_all();
    if (!language) return E_POINTER;
    // A failure hands out nothing, as COM's rules for out parameters ask.
    *language = SUCCEEDED(reply.result) && !reply.null ? copy(reply.text) : nullptr;
    return reply.result;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::GetPreferredAudioLanguage(BSTR* language) {
    std::lock_guard guard(m_Lock);
    return replyLanguage("GetPreferredAudioLanguage", m_AudioLanguage, language);
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::GetPreferredSubtitleLanguage(BSTR* language) {
    std::lock_guard guard(m_Lock);
    return replyLanguage("GetPreferredSubtitleLanguage", m_SubtitleLanguage, language);
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::SetCurrentAudioTrack(LONG track) {
    record("SetCurrentAudioTrack " + number(track));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::SetCurrentSubtitleTrack(LONG track) {
    record("SetCurrentSubtitleTrack " + number(track));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::SetDuration(ULONG tenthsOfSecond) {
    record("SetDuration " + number(tenthsOfSecond));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::SetFileSize(ULONG high, ULONG low) {
    // The halves are recorded separately in decimal, not joined: high 1 and low 5 give
    // "SetFileSize 1 5".
    record("SetFileSize " + number(high) + " " + number(low));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::TakeRecord(BSTR* lines) {
    if (!lines) return E_POINTER;
    std::string all;
    {
        // Reading and clearing under one lock means that a line recorded meanwhile goes into the
        // next take, neither lost nor given twice.
        std::lock_guard guard(m_Lock);
        for (const std::string& line : m_Record) all += line + '\n';
        m_Record.clear();
    }
    // The record is ASCII (quoted() escapes everything else).
    *lines = SysAllocStringLen(nullptr, static_cast<UINT>(all.size()));
    if (!*lines) return E_OUTOFMEMORY;
    for (size_t i = 0; i < all.size(); ++i) (*lines)[i] = static_cast<unsigned char>(all[i]);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::WaitForCall(BSTR method, ULONG timeoutMs) {
    const std::string wanted = narrowAscii(text(method));
    std::unique_lock lock(m_Lock);
    // The wait lets go of the lock, so calls can be recorded meanwhile. Lines already there are
    // tested first, so an earlier call counts at once, unless TakeRecord has removed it.
    const bool seen = m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const std::string& line : m_Record) {
            // Compares the whole first word: "AddMenu" matches a line starting "AddMenu 3", but
            // "Add" does not. A line without a space, such as "Detach", is compared in full.
            if (line.compare(0, line.find(' '), wanted) == 0) return true;
        }
        return false;
    });
    return seen ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::QueueCommand(BSTR command, LONG argument) {
    std::lock_guard guard(m_Lock);
    m_Commands.push_back({text(command), argument});
    // The command stays queued; S_FALSE only says that nobody was signalled. A later Register that
    // makes an event signals it.
    if (!m_Event) return S_FALSE;
    return SetEvent(m_Event) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

// Wakes the registrant without queuing anything, so a test can have it find an empty queue.
HRESULT STDMETHODCALLTYPE ExternalControllerDouble::SignalEvent() {
    std::lock_guard guard(m_Lock);
    if (!m_Event) return E_FAIL;
    return SetEvent(m_Event) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::SetEventName(BSTR name) {
    std::lock_guard guard(m_Lock);
    // Takes effect at the next Register; the present event stays as it is. Only Reset leads back
    // to unique names.
    m_NameMode = name ? NameMode::Given : NameMode::None;
    m_GivenName = text(name);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::SetPreferredLanguages(HRESULT audioResult, BSTR audio,
                                                                          HRESULT subtitleResult, BSTR subtitle) {
    std::lock_guard guard(m_Lock);
    // The null flag is kept apart because text() turns null into an empty string.
    m_AudioLanguage = {audioResult, text(audio), audio == nullptr};
    m_SubtitleLanguage = {subtitleResult, text(subtitle), subtitle == nullptr};
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ExternalControllerDouble::Reset() {
    std::lock_guard guard(m_Lock);
    resetLocked();
    return S_OK;
}

// The caller holds m_Lock, except in the constructor. References, server locks, m_Used and the
// name counter are left alone, since they belong to the process and its clients, not to one test.
void ExternalControllerDouble::resetLocked() {
    m_Record.clear();
    m_Commands.clear();
    // A client registered before must call Register again to be signalled.
    if (m_Event) CloseHandle(m_Event);
    m_Event = nullptr;
    m_NameMode = NameMode::Unique;
    m_GivenName.clear();
    // By default both languages succeed with an empty, non-null string.
    m_AudioLanguage = {S_OK, L"", false};
    m_SubtitleLanguage = {S_OK, L"", false};
}

// For a client in another process this is the server's id, the same one that unique event names
// carry.
HRESULT STDMETHODCALLTYPE ExternalControllerDouble::GetProcessId(ULONG* processId) {
    if (!processId) return E_POINTER;
    *processId = GetCurrentProcessId();
    return S_OK;
}

}  // namespace vexo::test
