// The external controller double registered in the test's prefix and created out of process: every
// IExternalController call crosses the process boundary through the proxy/stub DLL and is recorded with
// its arguments; queued commands signal the named event Register handed out.
#include "ControllerClient.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vexo::test {
namespace {

using Lines = std::vector<std::string>;

// Long enough for a loaded machine; a test that passes never waits for it.
constexpr DWORD kSignalBoundMs = 10000;
constexpr std::chrono::milliseconds kCallBound{10000};

// Registers the double once and holds one reference for the whole run, so that every test (and, later, a
// filter in this process) reaches the same server and its one object.
class ControllerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(0, RegisterControllerDouble());
        ASSERT_EQ(S_OK, controller.Create());
    }
    void TearDown() override {
        controller = ControllerDouble();
        CoUninitialize();
    }

    ControllerDouble controller;
};

ControllerEnvironment* const g_Environment =
    static_cast<ControllerEnvironment*>(::testing::AddGlobalTestEnvironment(new ControllerEnvironment));

class ExternalController : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nullptr, double_.test());
        ASSERT_EQ(S_OK, double_.test()->Reset());
    }

    // Register as the filter calls it; the event name handed out.
    std::wstring Register() {
        Bstr name;
        EXPECT_EQ(S_OK, double_.controller()->Register(name.put(), GetCurrentProcessId()));
        return name.get() ? std::wstring(name.get(), SysStringLen(name.get())) : std::wstring();
    }
    // The next command as the filter's command thread fetches it: "text argument", or "none".
    std::string NextCommand() {
        Bstr command;
        LONG argument = -1;
        const HRESULT hr = double_.controller()->GetCommand(command.put(), &argument);
        if (hr == S_FALSE && !command.get() && argument == 0) return "none";
        if (hr != S_OK || !command.get()) return "failed";
        const std::wstring text(command.get(), SysStringLen(command.get()));
        return std::string(text.begin(), text.end()) + " " + std::to_string(argument);
    }
    HRESULT Queue(const std::wstring& command, LONG argument) {
        return double_.test()->QueueCommand(Bstr(command).get(), argument);
    }

    const ControllerDouble& double_ = g_Environment->controller;
};

// The command event as the filter opens it: narrowed name, auto-reset, not signalled.
HANDLE OpenCommandEvent(const std::wstring& name) {
    const std::string narrow(name.begin(), name.end());
    return CreateEventA(nullptr, FALSE, FALSE, narrow.c_str());
}

TEST_F(ExternalController, RunsInAProcessOfItsOwn) {
    ULONG serverProcess = 0;
    ASSERT_EQ(S_OK, double_.test()->GetProcessId(&serverProcess));
    EXPECT_NE(0u, serverProcess);
    EXPECT_NE(GetCurrentProcessId(), serverProcess);
}

TEST_F(ExternalController, RecordsEveryCallWithItsArguments) {
    IExternalController* c = double_.controller();
    const ULONG pid = GetCurrentProcessId();
    // Raw bytes, a zero among them, as the filter hands over a metadata block.
    BSTR metadata = SysAllocStringByteLen("\x01\x00\xfe\xff\x7f\x80", 6);
    Bstr eventName, command, audio, subtitle;
    LONG argument = -1;

    const struct {
        HRESULT result;
        HRESULT expected;
    } calls[] = {
        {c->Reserved3(), E_NOTIMPL},
        {c->Reserved4(), E_NOTIMPL},
        {c->Reserved5(), E_NOTIMPL},
        {c->Reserved6(), E_NOTIMPL},
        {c->Register(eventName.put(), pid), S_OK},
        {c->SetFileName(Bstr(L"A \"long\" name\\with \u00e9 and more.vxm").get()), S_OK},
        {c->SetFileName(nullptr), S_OK},
        {c->GetCommand(command.put(), &argument), S_FALSE},
        {c->GetPreferredAudioLanguage(audio.put()), S_OK},
        {c->GetPreferredSubtitleLanguage(subtitle.put()), S_OK},
        {c->BeginTrackList(), S_OK},
        {c->AddMenu(0, Bstr(L"Root Menu").get()), S_OK},
        {c->AddAudioTrack(1, Bstr(L"English Audio Track - Dolby").get(), Bstr(L"").get()), S_OK},
        {c->AddAudioTrack(2, Bstr(L" Audio Track - DTS").get(), nullptr), S_OK},
        {c->AddSubtitleTrack(1, Bstr(L"Subtitle Track 1").get(), Bstr(L"").get()), S_OK},
        {c->AddChapter(-1, Bstr(L"Chapter\t1").get()), S_OK},
        {c->SetDuration(0xFFFFFFFFu), S_OK},
        {c->SetFileSize(1, 0x80000001u), S_OK},
        {c->SetMetadata(metadata, 6), S_OK},
        {c->EndTrackList(), S_OK},
        {c->SetCurrentAudioTrack(2), S_OK},
        {c->SetCurrentSubtitleTrack(0), S_OK},
        {c->Detach(), S_OK},
    };
    SysFreeString(metadata);
    for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(calls[i].expected, calls[i].result) << "call " << i;

    ASSERT_NE(nullptr, eventName.get());
    const std::wstring name(eventName.get());
    const std::string narrowName(name.begin(), name.end());
    EXPECT_EQ(nullptr, command.get());
    EXPECT_EQ(0, argument);
    ASSERT_NE(nullptr, audio.get());
    EXPECT_EQ(0u, SysStringLen(audio.get()));

    const Lines expected = {
        "Reserved3",
        "Reserved4",
        "Reserved5",
        "Reserved6",
        "Register " + std::to_string(pid) + " -> \"" + narrowName + "\"",
        R"(SetFileName "A \"long\" name\\with \u00e9 and more.vxm")",
        "SetFileName null",
        "GetCommand -> none",
        "GetPreferredAudioLanguage",
        "GetPreferredSubtitleLanguage",
        "BeginTrackList",
        R"(AddMenu 0 "Root Menu")",
        R"(AddAudioTrack 1 "English Audio Track - Dolby" "")",
        R"(AddAudioTrack 2 " Audio Track - DTS" null)",
        R"(AddSubtitleTrack 1 "Subtitle Track 1" "")",
        R"(AddChapter -1 "Chapter\u00091")",
        "SetDuration 4294967295",
        "SetFileSize 1 2147483649",
        "SetMetadata 0100feff7f80 6",
        "EndTrackList",
        "SetCurrentAudioTrack 2",
        "SetCurrentSubtitleTrack 0",
        "Detach",
    };
    EXPECT_EQ(expected, double_.TakeRecord());
    EXPECT_EQ(Lines{}, double_.TakeRecord());  // taking empties the record
}

TEST_F(ExternalController, QueuedCommandSignalsTheNamedEvent) {
    const std::wstring name = Register();
    ASSERT_FALSE(name.empty());
    HANDLE event = OpenCommandEvent(name);
    ASSERT_NE(nullptr, event);
    // The double made it at Register; the filter opens the same one.
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(event, 0));

    EXPECT_EQ(S_OK, Queue(L"SELECT", 0));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(event, kSignalBoundMs));
    EXPECT_EQ("SELECT 0", NextCommand());

    // Two commands before one wait: each fetch leaves the event signalled while another waits.
    EXPECT_EQ(S_OK, Queue(L"SET_AUDIO_TRACK", 2));
    EXPECT_EQ(S_OK, Queue(L"select", 0));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(event, kSignalBoundMs));
    EXPECT_EQ("SET_AUDIO_TRACK 2", NextCommand());
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(event, kSignalBoundMs));
    EXPECT_EQ("select 0", NextCommand());
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(event, 0));
    EXPECT_EQ("none", NextCommand());

    // A signal with nothing queued: the fetch finds no command.
    EXPECT_EQ(S_OK, double_.test()->SignalEvent());
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(event, kSignalBoundMs));
    EXPECT_EQ("none", NextCommand());
    CloseHandle(event);

    const std::string narrowName(name.begin(), name.end());
    const std::string registered = "Register " + std::to_string(GetCurrentProcessId()) + " -> \"" + narrowName + "\"";
    const Lines expected = {registered,
                            "GetCommand -> \"SELECT\" 0",
                            "GetCommand -> \"SET_AUDIO_TRACK\" 2",
                            "GetCommand -> \"select\" 0",
                            "GetCommand -> none",
                            "GetCommand -> none"};
    EXPECT_EQ(expected, double_.TakeRecord());
}

TEST_F(ExternalController, CommandQueuedBeforeRegisterIsSignalledByIt) {
    EXPECT_EQ(S_FALSE, Queue(L"UP", 0));  // no event to signal yet
    EXPECT_EQ(E_FAIL, double_.test()->SignalEvent());
    HANDLE event = OpenCommandEvent(Register());
    ASSERT_NE(nullptr, event);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(event, kSignalBoundMs));
    EXPECT_EQ("UP 0", NextCommand());
    CloseHandle(event);
}

TEST_F(ExternalController, EachRegisterNamesANewEvent) {
    const std::wstring first = Register();
    const std::wstring second = Register();
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, second);
}

TEST_F(ExternalController, RegisterRepliesWithTheNameTheTestSet) {
    ASSERT_EQ(S_OK, double_.test()->SetEventName(Bstr(L"VexoTestCommandEvent").get()));
    EXPECT_EQ(L"VexoTestCommandEvent", Register());

    // A null name crosses as null: no event, nothing to signal.
    ASSERT_EQ(S_OK, double_.test()->SetEventName(nullptr));
    Bstr name;
    EXPECT_EQ(S_OK, double_.controller()->Register(name.put(), 7));
    EXPECT_EQ(nullptr, name.get());
    EXPECT_EQ(E_FAIL, double_.test()->SignalEvent());

    const Lines expected = {"Register " + std::to_string(GetCurrentProcessId()) + " -> \"VexoTestCommandEvent\"",
                            "Register 7 -> null"};
    EXPECT_EQ(expected, double_.TakeRecord());
}

TEST_F(ExternalController, PreferredLanguagesAreTheRepliesTheTestSet) {
    ASSERT_EQ(S_OK, double_.test()->SetPreferredLanguages(S_OK, Bstr(L"de").get(), E_FAIL, Bstr(L"fr").get()));
    Bstr audio, subtitle;
    EXPECT_EQ(S_OK, double_.controller()->GetPreferredAudioLanguage(audio.put()));
    ASSERT_NE(nullptr, audio.get());
    EXPECT_STREQ(L"de", audio.get());
    // A failure hands out no text.
    EXPECT_EQ(E_FAIL, double_.controller()->GetPreferredSubtitleLanguage(subtitle.put()));
    EXPECT_EQ(nullptr, subtitle.get());
}

TEST_F(ExternalController, WaitForCallSeesACallFromAnotherThread) {
    HRESULT waited = E_UNEXPECTED;
    std::thread waiter([&] {
        if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
        waited = double_.test()->WaitForCall(Bstr(L"Detach").get(), static_cast<ULONG>(kCallBound.count()));
        CoUninitialize();
    });
    // A call from this thread while the other one may be blocked inside the server.
    EXPECT_EQ(S_OK, double_.controller()->Detach());
    waiter.join();
    EXPECT_EQ(S_OK, waited);
    // A method not called: the wait ends at its bound.
    EXPECT_FALSE(double_.WaitForCall("SetFileName", std::chrono::milliseconds(50)));
}

}  // namespace
}  // namespace vexo::test
