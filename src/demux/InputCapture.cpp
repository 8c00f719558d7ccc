#include "demux/InputCapture.h"

#include "VexoDemuxControl.h"
#include "container/Trace.h"
#include "platform/ComApartment.h"
#include "playback/PointerMapping.h"
#include "support/ComPtr.h"

#include <cstring>
#include <mutex>
#include <new>

namespace vexo {

namespace {

constexpr const char* kMessageWindowClass = "VexoMsgWnd";
constexpr const char* kMessageWindowCaption = "Vexo Message Window";
constexpr const char* kRenamedCaption = "Pemra's Media Player";
// How often the capture thread asks for the video renderer's window until it has it.
constexpr DWORD kVideoWindowRetryMs = 10;
// A caption is read up to this many characters.
constexpr int kCaptionChars = 31;
// The player's window tree is searched at most this deep.
constexpr int kMaxWindowDepth = 64;

// Requests the hooks leave to the capture thread: the control interfaces' calls wait for the filter's
// main thread, and a hook must never make the player's own thread wait.
constexpr UINT kMsgTrickStep = WM_APP + 0x40;  // wParam 1 up, 0 down
constexpr UINT kMsgDigit = WM_APP + 0x41;      // wParam the digit, lParam the held keys below
constexpr LPARAM kHeldS = 1, kHeldA = 2, kHeldC = 4;

// Serialises StartCapture and StopCapture over every capture of the process, also while they wait for
// a capture thread (which never takes it). Taken before the state lock.
std::mutex g_OwnershipLock;

// The process-wide state the hooks read.
struct ProcessState {
    // Guards the fields below. The hooks hold it while they post (which takes only the controller's
    // queue lock); nothing waits while holding it.
    std::mutex lock;
    InputCapture* owner = nullptr;
    CaptureTarget* target = nullptr;
    DWORD captureThreadId = 0;
    HWND mainWindow = nullptr;
    HWND videoWindow = nullptr;
    HHOOK keyHook = nullptr;
    HHOOK pointerHook = nullptr;
    std::int32_t videoWidth = 0;
    std::int32_t videoHeight = 0;
    std::int32_t trickValue = 0;
    bool hooksSearched = false;
    ATOM messageClass = 0;
};

ProcessState& Process() {
    static ProcessState state;
    return state;
}

// Removes the hooks and forgets the windows; the state lock is held.
void ReleaseHooksLocked(ProcessState& s) {
    if (s.keyHook) UnhookWindowsHookEx(s.keyHook);
    if (s.pointerHook) UnhookWindowsHookEx(s.pointerHook);
    s.keyHook = nullptr;
    s.pointerHook = nullptr;
    s.mainWindow = nullptr;
    s.videoWindow = nullptr;
    s.hooksSearched = false;
}

bool KeyHeld(int key) { return (static_cast<unsigned short>(GetAsyncKeyState(key)) & 0x8000u) != 0; }

bool OwnedByThisProcess(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

DWORD ThreadOf(HWND window) { return GetWindowThreadProcessId(window, nullptr); }

bool CaptionIs(HWND window, const char* caption) {
    char text[kCaptionChars + 1] = {};
    GetWindowTextA(window, text, sizeof(text));
    return std::strcmp(text, caption) == 0;
}

// The first top-level window of the class (and caption, when given) that belongs to this process.
HWND FindOwnTopLevel(const char* className, const char* caption) {
    HWND window = nullptr;
    while ((window = FindWindowExA(nullptr, window, className, caption)) != nullptr)
        if (OwnedByThisProcess(window)) return window;
    return nullptr;
}

// The window and its descendants, depth first, for one with the caption.
HWND FindByCaption(HWND window, const char* caption, int depth) {
    if (!window || depth > kMaxWindowDepth) return nullptr;
    if (CaptionIs(window, caption)) return window;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (HWND hit = FindByCaption(child, caption, depth + 1)) return hit;
    return nullptr;
}

LRESULT CALLBACK KeyProc(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PointerProc(int code, WPARAM wParam, LPARAM lParam);

// What the hook search found, before it is made the state's.
struct PlayerWindows {
    HWND mainWindow = nullptr;
    HWND videoWindow = nullptr;
    DWORD keyThread = 0;
    DWORD pointerThread = 0;
};

PlayerWindows SearchPlayerWindows() {
    PlayerWindows found;
    if (HWND main = FindOwnTopLevel("WMPlayerApp", nullptr)) {
        found.mainWindow = main;
        found.keyThread = ThreadOf(main);
        HWND video = FindByCaption(main, "WMPVideoWindow", 0);
        if (!video) {
            if (HWND host = FindOwnTopLevel("WMP Skin Host", nullptr)) {
                HWND child = GetWindow(host, GW_CHILD);
                if (child && CaptionIs(child, "WMPVideoWindow")) video = child;
            }
        }
        if (video) {
            found.videoWindow = video;
            found.pointerThread = ThreadOf(video);
        }
        return found;
    }
    if (HWND main = FindOwnTopLevel("Media Player 2", nullptr)) {
        found.mainWindow = main;
        found.keyThread = ThreadOf(main);
        return found;
    }
    if (HWND player = FindOwnTopLevel("TPlayF", "PlayF")) {
        found.videoWindow = player;
        found.keyThread = ThreadOf(player);
    }
    return found;
}

// The message window's record: the target its messages go to, none once the capture is ending.
struct MessageWindowRecord {
    std::atomic<CaptureTarget*> target{nullptr};
};

// The input a video renderer drains to the message window: key presses become menu events.
LRESULT HandleDrainedMessage(CaptureTarget& target, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN) {
        switch (wParam) {
        case VK_RETURN: target.post(MenuEventId::Return, 0, 0); break;
        case VK_LEFT: target.post(MenuEventId::LeftArrow, 0, 0); break;
        case VK_UP: target.post(MenuEventId::UpArrow, 0, 0); break;
        case VK_RIGHT: target.post(MenuEventId::RightArrow, 0, 0); break;
        case VK_DOWN: target.post(MenuEventId::DownArrow, 0, 0); break;
        default: break;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK MessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Pointer-sized user data: the record's address must survive on 64-bit.
    auto* record = reinterpret_cast<MessageWindowRecord*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!record) {
        if (message != WM_CREATE) return DefWindowProcA(window, message, wParam, lParam);
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return 0;
    }
    CaptureTarget* target = record->target.load();
    if (!target) {
        if (message == WM_CLOSE) DestroyWindow(window);
        return 0;
    }
    ComPtr<IVideoWindow> video;
    if (message != WM_CLOSE && SUCCEEDED(target->videoWindow(video.put())) && video)
        video->NotifyOwnerMessage(reinterpret_cast<OAHWND>(window), static_cast<long>(message),
                                  static_cast<LONG_PTR>(wParam), static_cast<LONG_PTR>(lParam));
    switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_ERASEBKGND: return 0;
    default: return HandleDrainedMessage(*target, window, message, wParam, lParam);
    }
}

// The class is registered once per process; a class left behind by an earlier copy of this module
// (unloaded since, its procedure gone with it) is replaced.
bool RegisterMessageWindowClass(ProcessState& s) {
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.messageClass) return true;
    WNDCLASSA wc = {};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &MessageWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kMessageWindowClass;
    s.messageClass = RegisterClassA(&wc);
    if (!s.messageClass && GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
        UnregisterClassA(kMessageWindowClass, wc.hInstance);
        s.messageClass = RegisterClassA(&wc);
    }
    return s.messageClass != 0;
}

// Runs a control call a hook asked for, on the capture thread.
void RunControlRequest(CaptureTarget& target, const MSG& msg) {
    IUnknown* object = target.controlObject();
    if (!object) return;
    if (msg.message == kMsgTrickStep) {
        ComPtr<IDemuxPlaybackControl> control;
        if (FAILED(object->QueryInterface(IID_IDemuxPlaybackControl, control.putVoid())) || !control) return;
        LONG value = 0;
        const HRESULT hr = msg.wParam ? control->TrickStepUp(&value) : control->TrickStepDown(&value);
        if (FAILED(hr)) return;
        ProcessState& s = Process();
        {
            std::lock_guard<std::mutex> lock(s.lock);
            s.trickValue = static_cast<std::int32_t>(value);
        }
        trace("Trick step: %ld\n", static_cast<long>(value));
        return;
    }
    ComPtr<IDemuxMenuControl> control;
    if (FAILED(object->QueryInterface(IID_IDemuxMenuControl, control.putVoid())) || !control) return;
    const auto digit = static_cast<LONG>(msg.wParam);
    if (msg.lParam & kHeldS) {
        if (digit == 0) {
            trace("Subtitles off\n");
            control->SetSubtitleOff();
        } else {
            trace("Subtitle track %ld\n", static_cast<long>(digit));
            control->SetSubtitleTrack(digit);
        }
    }
    if (msg.lParam & kHeldA) {
        if (digit == 0) {
            trace("Audio off\n");
            control->SetAudioOff();
        } else {
            trace("Audio track %ld\n", static_cast<long>(digit));
            control->SetAudioTrack(digit);
        }
    }
    if (msg.lParam & kHeldC) {
        trace("Chapter %ld\n", static_cast<long>(digit));
        control->SetChapter(digit);
    }
}

void OnKeyUp(WPARAM key) {
    ProcessState& s = Process();
    HWND rename = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        if (!s.target) return;
        CaptureTarget& target = *s.target;
        switch (key) {
        case VK_LEFT:
            trace("Left Arrow Key Pressed\n");
            target.post(MenuEventId::LeftArrow, 0, 0);
            return;
        case VK_RIGHT:
            trace("Right Arrow Key Pressed\n");
            target.post(MenuEventId::RightArrow, 0, 0);
            return;
        case VK_UP:
            trace("Up Key Arrow Pressed\n");
            target.post(MenuEventId::UpArrow, 0, 0);
            return;
        case VK_DOWN:
            trace("Down Key Arrow Pressed\n");
            target.post(MenuEventId::DownArrow, 0, 0);
            return;
        case VK_RETURN:
            trace("Return pressed\n");
            target.post(MenuEventId::Return, 0, 0);
            return;
        case 'M':
            trace("M-key detected\n");
            target.post(MenuEventId::RootMenu, 0, 0);
            return;
        case 'T':
            trace("T-key detected\n");
            target.post(MenuEventId::TitleMenu, 0, 0);
            return;
        case VK_HOME:
        case VK_END:
            if (s.captureThreadId) PostThreadMessageA(s.captureThreadId, kMsgTrickStep, key == VK_END ? 1 : 0, 0);
            return;
        case 'J':
            if (KeyHeld(VK_SHIFT) && KeyHeld(VK_CONTROL)) rename = s.mainWindow;
            break;
        default:
            if (key >= '0' && key <= '9') {
                const LPARAM held =
                    (KeyHeld('S') ? kHeldS : 0) | (KeyHeld('A') ? kHeldA : 0) | (KeyHeld('C') ? kHeldC : 0);
                if (held && s.captureThreadId) PostThreadMessageA(s.captureThreadId, kMsgDigit, key - '0', held);
            }
            return;
        }
    }
    // The main window belongs to this very thread: no lock is held while its procedure runs.
    if (rename) SetWindowTextA(rename, kRenamedCaption);
}

LRESULT CALLBACK KeyProc(int code, WPARAM wParam, LPARAM lParam) {
    // A peek that leaves the message in the queue sees it again when it is removed: only then it counts.
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg && msg->message == WM_KEYUP) OnKeyUp(msg->wParam);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK PointerProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && (wParam == WM_MOUSEMOVE || wParam == WM_LBUTTONUP)) {
        const auto* mouse = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
        ProcessState& s = Process();
        std::lock_guard<std::mutex> lock(s.lock);
        if (mouse && s.target && s.videoWindow) {
            POINT point = mouse->pt;
            RECT client = {};
            if (ScreenToClient(s.videoWindow, &point) && GetClientRect(s.videoWindow, &client)) {
                const std::optional<VideoPoint> mapped =
                    mapPointerToVideo(point.x, point.y, client.right - client.left, client.bottom - client.top,
                                      s.videoWidth, s.videoHeight);
                if (mapped) {
                    const MenuEventId event = wParam == WM_MOUSEMOVE ? MenuEventId::MouseMove : MenuEventId::LeftClick;
                    s.target->postUnlessStopped(event, mapped->x, mapped->y);
                }
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

InputCapture::InputCapture(CaptureTarget& target)
    : m_Target(target),
      m_hQuit(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_hReady(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

InputCapture::~InputCapture() {
    StopCapture();
    if (m_hQuit) CloseHandle(m_hQuit);
    if (m_hReady) CloseHandle(m_hReady);
}

bool InputCapture::StartCapture() {
    if (!m_hQuit || !m_hReady) return false;
    std::lock_guard<std::mutex> ownership(g_OwnershipLock);
    ProcessState& s = Process();
    InputCapture* previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        previous = s.owner;
        ReleaseHooksLocked(s);
        s.owner = this;
        s.target = &m_Target;
        s.captureThreadId = 0;
        s.videoWidth = m_VideoWidth.load();
        s.videoHeight = m_VideoHeight.load();
        s.trickValue = 0;
    }
    // The capture before this one ends its thread; its hooks are gone already.
    if (previous && previous != this) previous->EndThread();
    EndThread();

    ResetEvent(m_hQuit);
    ResetEvent(m_hReady);
    if (!m_Thread.Start([this] {
            Run();
            SetEvent(m_hReady);
        })) {
        std::lock_guard<std::mutex> lock(s.lock);
        s.owner = nullptr;
        s.target = nullptr;
        return false;
    }
    return true;
}

void InputCapture::StopCapture() {
    std::lock_guard<std::mutex> ownership(g_OwnershipLock);
    ProcessState& s = Process();
    {
        std::lock_guard<std::mutex> lock(s.lock);
        if (s.owner == this) {
            ReleaseHooksLocked(s);
            s.owner = nullptr;
            s.target = nullptr;
            s.captureThreadId = 0;
        }
    }
    EndThread();
}

void InputCapture::EndThread() {
    if (!m_Thread.Started()) return;
    SetEvent(m_hQuit);
    // The window is closed by the thread that made it: asked here, destroyed there.
    if (HWND window = m_MessageWindow.load()) PostMessageA(window, WM_CLOSE, 0, 0);
    if (!m_Thread.Wait(kStopWaitMs)) {
        // Left to end on its own: it reads only this object, which outlives it only as long as the
        // filter does; better that than a player frozen for ever.
        trace("The input capture thread did not end in time\n");
    }
    m_Thread.Close();
}

void InputCapture::SetVideoSize(std::int32_t width, std::int32_t height) {
    m_VideoWidth = width;
    m_VideoHeight = height;
    ProcessState& s = Process();
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.owner != this) return;
    s.videoWidth = width;
    s.videoHeight = height;
}

InputCapture::Snapshot InputCapture::State() const {
    Snapshot snapshot;
    snapshot.messageWindow = m_MessageWindow.load();
    ProcessState& s = Process();
    std::lock_guard<std::mutex> lock(s.lock);
    snapshot.owner = s.owner == this;
    if (!snapshot.owner) return snapshot;
    snapshot.mainWindow = s.mainWindow;
    snapshot.videoWindow = s.videoWindow;
    snapshot.keyHook = s.keyHook != nullptr;
    snapshot.pointerHook = s.pointerHook != nullptr;
    snapshot.videoWidth = s.videoWidth;
    snapshot.videoHeight = s.videoHeight;
    snapshot.trickValue = s.trickValue;
    snapshot.hooksSearched = s.hooksSearched;
    return snapshot;
}

bool InputCapture::WaitUntilReady(DWORD timeoutMs) const {
    return m_hReady && WaitForSingleObject(m_hReady, timeoutMs) == WAIT_OBJECT_0;
}

DWORD InputCapture::Run() {
    ComApartment com;
    ProcessState& s = Process();
    // The thread's message queue exists before the hooks may post requests to it.
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);

    MessageWindowRecord record;
    record.target = &m_Target;
    if (!RegisterMessageWindowClass(s)) return 1;
    HWND window = CreateWindowExA(WS_EX_TOPMOST, kMessageWindowClass, kMessageWindowCaption, WS_POPUP, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                  GetModuleHandleA(nullptr), &record);
    if (!window) {
        trace("The input capture's message window cannot be made\n");
        return 1;
    }
    m_MessageWindow = window;
    // The video renderer's window drains its input to the message window once there is one; until then
    // the graph is asked again between messages. The renderer is not held: it would outlive its graph.
    const auto drain = [&] {
        ComPtr<IVideoWindow> video;
        if (FAILED(m_Target.videoWindow(video.put())) || !video) return false;
        video->put_MessageDrain(reinterpret_cast<OAHWND>(window));
        return true;
    };
    bool drained = drain();

    const PlayerWindows found = SearchPlayerWindows();
    {
        std::lock_guard<std::mutex> lock(s.lock);
        if (s.owner == this) {
            s.captureThreadId = GetCurrentThreadId();
            // Until a player's video window is found, positions are measured in the message window.
            s.videoWindow = found.videoWindow ? found.videoWindow : window;
            s.mainWindow = found.mainWindow;
            if (found.keyThread) s.keyHook = SetWindowsHookExA(WH_GETMESSAGE, &KeyProc, nullptr, found.keyThread);
            if (found.pointerThread)
                s.pointerHook = SetWindowsHookExA(WH_MOUSE, &PointerProc, nullptr, found.pointerThread);
            s.hooksSearched = true;
        }
    }
    SetEvent(m_hReady);

    for (bool quit = false; !quit;) {
        const DWORD woken =
            MsgWaitForMultipleObjects(1, &m_hQuit, FALSE, drained ? INFINITE : kVideoWindowRetryMs, QS_ALLINPUT);
        if (woken == WAIT_TIMEOUT) {
            drained = drain();
            continue;
        }
        if (woken != WAIT_OBJECT_0 + 1) break;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                break;
            }
            if (!msg.hwnd && (msg.message == kMsgTrickStep || msg.message == kMsgDigit)) {
                // A capture that is ending makes no more calls into its filter.
                if (WaitForSingleObject(m_hQuit, 0) != WAIT_OBJECT_0) RunControlRequest(m_Target, msg);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    record.target = nullptr;
    if (IsWindow(window)) DestroyWindow(window);
    m_MessageWindow = nullptr;
    return 0;
}

}  // namespace vexo
