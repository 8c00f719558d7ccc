/*
 * Connects the demultiplexer to an out-of-process COM controller and runs the commands it sends.
 * Attach creates the controller, registers this process and gets back the name of an event; a
 * signal on that event wakes the command thread, which fetches one command text and looks it up in
 * a table of control calls. Controller, event and file path are shared under one mutex, and users
 * copy the reference out before they call through it. Release has to end the thread before it
 * closes the event the thread waits on.
 */
#include "demux/ExternalControllerLink.h"

#include "container/Trace.h"
#include "playback/MenuDriver.h"
#include "support/StringUtility.h"

#include <iterator>
#include <string_view>

namespace vexo {

namespace {

// Longer names are cut to kKeptNameLength characters and "...".
constexpr std::size_t kWholeNameLength = 50;
// A name of 50 characters stays whole, while one of 51 becomes 49 plus three dots, 52 in all, so a
// shortened name can be longer than the whole-name limit.
constexpr std::size_t kKeptNameLength = 49;

// A BSTR received from the controller, freed when done with.
class ReceivedBstr {
public:
    ReceivedBstr() = default;
    ~ReceivedBstr() { SysFreeString(m_Text); }
    ReceivedBstr(const ReceivedBstr&) = delete;
    ReceivedBstr& operator=(const ReceivedBstr&) = delete;
    // Frees the text held before, so the holder can be passed as an out-parameter again without a
    // leak.
    BSTR* put() {
        SysFreeString(m_Text);
        m_Text = nullptr;
        return &m_Text;
    }
    // The length comes from the BSTR's own prefix, not from a terminator. The view is valid only
    // until the next put or the holder's end.
    std::wstring_view text() const {
        return m_Text ? std::wstring_view(m_Text, SysStringLen(m_Text)) : std::wstring_view();
    }
    bool null() const { return m_Text == nullptr; }

private:
    BSTR m_Text = nullptr;
};

std::string Narrow(std::wstring_view text) { return StringUtility::narrow(std::u16string(text.begin(), text.end())); }

using Command = HRESULT (*)(IDemuxMenuControl* control, LONG argument);

struct CommandRow {
    std::wstring_view word;
    Command call;
};

// Compared exactly, case included, with the whole command text; the first row that matches is called.
constexpr CommandRow kCommands[] = {
    {L"SET_AUDIO_TRACK", [](IDemuxMenuControl* c, LONG n) { return c->SetAudioTrack(n); }},
    {L"SET_SUBTITLE_TRACK", [](IDemuxMenuControl* c, LONG n) { return c->SetSubtitleTrack(n); }},
    {L"SET_AUDIO_OFF", [](IDemuxMenuControl* c, LONG) { return c->SetAudioOff(); }},
    {L"SET_SUBTITLE_OFF", [](IDemuxMenuControl* c, LONG) { return c->SetSubtitleOff(); }},
    {L"SET_CHAPTER", [](IDemuxMenuControl* c, LONG n) { return c->SetChapter(n); }},
    {L"UP", [](IDemuxMenuControl* c, LONG) { return c->Up(); }},
    {L"DOWN", [](IDemuxMenuControl* c, LONG) { return c->Down(); }},
    {L"LEFT", [](IDemuxMenuControl* c, LONG) { return c->Left(); }},
    {L"RIGHT", [](IDemuxMenuControl* c, LONG) { return c->Right(); }},
    {L"SELECT", [](IDemuxMenuControl* c, LONG) { return c->Select(); }},
};

}  // namespace

// Without a backslash the whole path is the name; a path that ends in one gives an empty name.
std::wstring ControllerFileName(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L'\\');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    if (name.size() > kWholeNameLength) name = name.substr(0, kKeptNameLength) + L"...";
    return name;
}

ExternalControllerLink::ExternalControllerLink(IDemuxMenuControl& control, MenuDriver& driver)
    : m_Control(control), m_Driver(driver) {}

ExternalControllerLink::~ExternalControllerLink() { Release(); }

void ExternalControllerLink::SetFilePath(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_FilePath = path;
}

// The copy adds a reference under the lock, so the controller outlives the caller's use even when
// Release swaps the member out meanwhile.
ComPtr<IExternalController> ExternalControllerLink::Get() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Controller;
}

void ExternalControllerLink::Attach() {
    ComPtr<IExternalController> controller = Get();
    if (!controller && m_bEnabled.load()) {
        const HRESULT hr = CoCreateInstance(CLSID_ExternalController, nullptr, CLSCTX_LOCAL_SERVER,
                                            IID_IExternalController, controller.putVoid());
        if (FAILED(hr)) {
            trace("No external controller (0x%08lX)\n", static_cast<unsigned long>(hr));
            controller.reset();
        } else {
            ReceivedBstr name;
            controller->Register(name.put(), GetCurrentProcessId());
            // A controller that names no event sends no commands: no command thread.
            HANDLE event = nullptr;
            if (!name.null()) event = CreateEventA(nullptr, FALSE, FALSE, Narrow(name.text()).c_str());
            {
                // Stored before the thread starts, because RunCommands fetches the controller
                // through Get and would drop a command if it found none.
                std::lock_guard<std::mutex> lock(m_Lock);
                m_Controller = controller;
                m_CommandEvent = event;
            }
            if (event) {
                // Release leaves this manual-reset event raised; still raised, it would end the
                // new thread at its first wait.
                m_StopCommands.Reset();
                m_CommandThread.Register(event, "EVENT");
                m_CommandThread.Register(this, "SM");
                m_CommandThread.Register(&m_Control, "DEMUX");
                m_CommandThread.SetBody(&ExternalControllerLink::CommandThreadBody);
                m_CommandThread.Start();
            }
            m_bActive = true;
        }
    }
    if (!controller) return;
    // Reached as well with a controller held from an earlier Attach, which is not registered again
    // but has its languages and the file name handled anew.
    TakePreferredLanguages(controller.get());
    std::wstring path;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        path = m_FilePath;
    }
    const std::wstring name = ControllerFileName(path);
    BSTR text = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    controller->SetFileName(text);
    SysFreeString(text);
}

void ExternalControllerLink::TakePreferredLanguages(IExternalController* controller) {
    MenuDriver& driver = m_Driver;
    struct Preference {
        HRESULT (STDMETHODCALLTYPE IExternalController::*ask)(BSTR*);
        HResult (MenuDriver::*set)(const char*);
    };
    const Preference preferences[] = {
        {&IExternalController::GetPreferredAudioLanguage, &MenuDriver::setDefaultAudioLanguage},
        {&IExternalController::GetPreferredSubtitleLanguage, &MenuDriver::setDefaultSubtitleLanguage},
    };
    for (const Preference& p : preferences) {
        ReceivedBstr language;
        const HRESULT hr = (controller->*p.ask)(language.put());
        // Anything but S_OK clears the default, S_FALSE included. S_OK with an empty text leaves
        // the driver's setting as it was.
        if (hr != S_OK) {
            // A failed answer leaves no default.
            (void)(driver.*p.set)("");
            continue;
        }
        const std::string text = Narrow(language.text());
        if (!text.empty()) (void)(driver.*p.set)(text.c_str());
    }
}

void ExternalControllerLink::Detach() {
    // The exchange lets one caller through, so repeated or concurrent calls tell the controller
    // once.
    if (!m_bActive.exchange(false)) return;
    if (const ComPtr<IExternalController> controller = Get()) controller->Detach();
}

void ExternalControllerLink::Release() {
    // The thread waits without a timeout, so the event has to be raised before Stop.
    m_StopCommands.Set();
    m_CommandThread.Stop();
    ComPtr<IExternalController> controller;
    HANDLE event = nullptr;
    {
        // Swapping leaves both members empty, so a second Release, such as the destructor's, finds
        // nothing to close.
        std::lock_guard<std::mutex> lock(m_Lock);
        std::swap(controller, m_Controller);
        std::swap(event, m_CommandEvent);
    }
    if (event) CloseHandle(event);
    // The last reference goes outside the lock: the release is a call into the controller's process.
    controller.reset();
}

std::uint32_t ExternalControllerLink::CommandThreadBody(NamedThread& thread) {
    auto* link = thread.LookupAs<ExternalControllerLink>("SM");
    HANDLE event = thread.Lookup("EVENT");
    if (!link || !event) return 0;
    const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    link->RunCommands(event);
    // Only a successful initialisation is balanced. S_FALSE, for a thread already initialised,
    // counts as one.
    if (SUCCEEDED(hrCom)) CoUninitialize();
    return 0;
}

void ExternalControllerLink::RunCommands(HANDLE commandEvent) {
    auto* control = m_CommandThread.LookupAs<IDemuxMenuControl>("DEMUX");
    const HANDLE waits[] = {m_StopCommands, commandEvent};
    while (!m_CommandThread.StopRequested()) {
        const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(std::size(waits)), waits, FALSE, INFINITE);
        // When both events are signalled the lower index is reported, so stopping wins over a
        // waiting command.
        if (woken == WAIT_OBJECT_0) break;
        if (woken != WAIT_OBJECT_0 + 1) {
            // A failed or abandoned wait is not a command; the pause keeps a broken event from spinning.
            Sleep(kCommandRetryMs);
            continue;
        }
        const ComPtr<IExternalController> controller = Get();
        if (!controller || !control) continue;
        ReceivedBstr command;
        LONG argument = 0;
        if (FAILED(controller->GetCommand(command.put(), &argument)) || command.null()) continue;
        for (const CommandRow& row : kCommands) {
            if (command.text() != row.word) continue;
            // The calls that post an event wait for it, so one command is done before the next is fetched.
            row.call(control, argument);
            break;
        }
    }
}

}  // namespace vexo
