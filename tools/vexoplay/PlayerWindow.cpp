#include "PlayerWindow.h"

#include "PngFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vexo::play {

namespace {

constexpr const char* kMainClass = "WMPlayerApp";
constexpr const char* kVideoClass = "VexoPlayerVideo";
constexpr const char* kVideoCaption = "WMPVideoWindow";
constexpr const char* kCaption = "vexoplay";
// The loop in Run picks out both private messages before dispatching, so WindowProc has no case
// for them.
constexpr UINT kFence = WM_APP + 1;
constexpr UINT kCall = WM_APP + 2;
constexpr DWORD kWaitMs = 10000;
// The decoded subtitle picture: its header, then the 4-bit bitmap, rows bottom-up.
constexpr std::size_t kSubtitleHeader = 59;
constexpr std::uint32_t kBackground = 0x00182030;  // 0x00RRGGBB

std::uint16_t u16At(const std::vector<BYTE>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32At(const std::vector<BYTE>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Draws the subtitle picture's pixels (colour 0 is transparent) into the frame, scaled from the
// picture's frame size to the frame's.
void drawSubtitle(const std::vector<BYTE>& sample, std::vector<std::uint32_t>& frame, std::int32_t width,
                  std::int32_t height) {
    // Also covers the empty m_Subtitle before the first picture has come: nothing is drawn.
    if (sample.size() < kSubtitleHeader) return;
    const std::uint32_t w = u16At(sample, 27), h = u16At(sample, 29), left = u16At(sample, 31), top = u16At(sample, 33);
    const std::uint32_t frameW = u32At(sample, 51), frameH = u32At(sample, 55);
    if (w == 0 || h == 0 || frameW == 0 || frameH == 0) return;
    // Two pixels share a byte and rows are not padded, so an odd total rounds up: 3 × 3 pixels
    // take (9 + 1) / 2 = 5 bytes.
    const std::size_t bytes = (static_cast<std::size_t>(w) * h + 1) / 2;
    if (sample.size() < kSubtitleHeader + bytes) return;
    std::uint32_t colours[4];
    for (int c = 0; c < 4; ++c) {
        const BYTE* rgb = sample.data() + 39 + c * 3;
        colours[c] = (static_cast<std::uint32_t>(rgb[0]) << 16) | (rgb[1] << 8) | rgb[2];
    }
    for (std::uint32_t line = 0; line < h; ++line) {
        const std::uint32_t row = h - 1 - line;  // bottom-up
        const auto y = static_cast<std::int64_t>(top + line) * height / frameH;
        if (y < 0 || y >= height) continue;
        for (std::uint32_t column = 0; column < w; ++column) {
            // Counts pixels through the whole bitmap, so a row may begin in the middle of a byte.
            // With w = 3 and h = 3, the top line is row 2 and starts at p = 6, the high half of
            // byte 3; p = 7 is the low half.
            const std::size_t p = static_cast<std::size_t>(row) * w + column;
            const BYTE b = sample[kSubtitleHeader + p / 2];
            const unsigned value = (p % 2 == 0 ? b >> 4 : b) & 0x3;
            if (value == 0) continue;
            const auto x = static_cast<std::int64_t>(left + column) * width / frameW;
            if (x < 0 || x >= width) continue;
            frame[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] = colours[value];
        }
    }
}

bool registerClass(const char* name, WNDPROC proc, HBRUSH brush) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = brush;
    wc.lpszClassName = name;
    // A class left by an earlier window in this process counts as registered, so a second
    // PlayerWindow can open.
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void sendPointer(DWORD flags, LONG dx = 0, LONG dy = 0) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
}

}  // namespace

PlayerWindow::PlayerWindow(std::int32_t width, std::int32_t height)
    : m_Width(width > 0 ? width : 720),
      m_Height(height > 0 ? height : 480),
      m_Ready(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_Fenced(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      m_Closed(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

PlayerWindow::~PlayerWindow() {
    // The close is posted because only the thread that created a window can destroy it. The join
    // must come before the handles are closed, since Run still sets m_Closed on its way out.
    if (m_Main) PostMessageA(m_Main, WM_CLOSE, 0, 0);
    if (m_Thread.joinable()) m_Thread.join();
    for (HANDLE h : {m_Ready, m_Fenced, m_Closed})
        if (h) CloseHandle(h);
}

std::string PlayerWindow::Open() {
    if (!m_Ready || !m_Fenced || !m_Closed) return "no window: out of resources";
    // Open may be called only once per object: assigning over a std::thread that is still joinable
    // terminates the process.
    m_Thread = std::thread([this] { Run(); });
    WaitForSingleObject(m_Ready, kWaitMs);
    // m_Ready is set on failure too, so the handles tell whether the windows exist.
    if (!m_Main || !m_Video) return "no window (a display is needed: Wine's X11 driver under Xvfb or a desktop)";
    return {};
}

bool PlayerWindow::WaitUntilClosed(DWORD timeoutMs) {
    return WaitForSingleObject(m_Closed, timeoutMs) == WAIT_OBJECT_0;
}

bool PlayerWindow::Fence() {
    // Posted messages are taken in order, so by the time Run sees kFence it has handled those
    // posted before it. Waiting on m_Closed as well ends the wait with false if the window closes
    // first, instead of after kWaitMs. Call from another thread: on the window's own, the wait
    // would block the loop that has to answer.
    if (!PostMessageA(m_Main, kFence, 0, 0)) return false;
    const HANDLE waits[2] = {m_Fenced, m_Closed};
    return WaitForMultipleObjects(2, waits, FALSE, kWaitMs) == WAIT_OBJECT_0;
}

void PlayerWindow::Call(const std::function<void()>& call) {
    // The message carries a bare pointer, so the function is copied to the heap, where it outlives
    // a wait that times out. If the post fails, the copy is freed here and the call does not run.
    auto copy = std::make_unique<std::function<void()>>(call);
    if (!PostMessageA(m_Main, kCall, 0, reinterpret_cast<LPARAM>(copy.get()))) return;
    copy.release();  // the thread owns it now
    Fence();
}

void PlayerWindow::Show(const std::string& renderer, const RecordedEvent& event) {
    if (event.kind != RecordedEvent::Kind::Sample) return;
    {
        std::lock_guard<std::mutex> lock(m_ShownLock);
        // A video sample without a media time stores -1, which makes Paint leave the number out.
        if (renderer == "subtitle")
            m_Subtitle = event.bytes;
        else if (renderer == "video")
            m_Frame = event.mediaStart.value_or(-1);
        else
            return;
    }
    // Done after the lock is released; the lock covers just the stored values.
    if (m_Video) InvalidateRect(m_Video, nullptr, FALSE);
}

void PlayerWindow::Key(WPARAM key) {
    PostMessageA(m_Main, WM_KEYDOWN, key, 0x00000001);
    // Bits 30 and 31 say that the key was down and is being released, as in a real key-up message.
    PostMessageA(m_Main, WM_KEYUP, key, 0xC0000001);
    Fence();
}

HRESULT PlayerWindow::Pointer(std::int32_t x, std::int32_t y, bool click) {
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height) return E_INVALIDARG;
    // The video area has the picture's size: a pixel of the picture is a pixel of the area.
    POINT at = {x, y};
    ClientToScreen(m_Video, &at);
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    if (screenW <= 0 || screenH <= 0) return E_FAIL;
    // Sent from the window's own thread: the display's pointer follows, and the display reports that move
    // back later, as input, to the thread whose window is under the pointer. Only the thread that sent the
    // move drops that report as its own echo; from the script's thread, the late echo of an earlier move
    // would take the pointer back there, and a click would land at the old place.
    Call([&] {
        // The smallest normalised position that maps back onto the pixel.
        sendPointer(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE,
                    static_cast<LONG>((static_cast<long long>(at.x) * 65536 + screenW - 1) / screenW),
                    static_cast<LONG>((static_cast<long long>(at.y) * 65536 + screenH - 1) / screenH));
        if (click) {
            sendPointer(MOUSEEVENTF_LEFTDOWN);
            sendPointer(MOUSEEVENTF_LEFTUP);
        }
    });
    return S_OK;
}

std::string PlayerWindow::Screenshot(const std::wstring& path) {
    Fence();
    // A paint message is produced only when nothing else is queued, so the fence alone does not
    // ensure a fresh picture; this has any pending area painted now.
    UpdateWindow(m_Video);
    RECT r = {};
    if (!GetWindowRect(m_Main, &r)) return "the window is gone";
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return "the window has no size";
    // Copies from the screen, not from the window's own context, so whatever covers the window is
    // in the picture too.
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::string error;
    if (!bitmap || !bits) {
        error = "no memory for the picture";
    } else {
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (!BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY)) error = "the screen cannot be read";
        // GDI may batch its drawing; the flush completes it before the pixels are read directly
        // through bits.
        GdiFlush();
        // A bitmap still selected into a context cannot be deleted, so the old one goes back
        // first.
        SelectObject(memory, old);
    }
    std::vector<std::uint8_t> rgb;
    if (error.empty()) {
        rgb.resize(static_cast<std::size_t>(w) * h * 3);
        const auto* px = static_cast<const std::uint8_t*>(bits);
        for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
            // Pixels lie in memory as blue, green, red and an unused byte: the background
            // 0x00182030 is stored as 30 20 18 00 and comes out as 18 20 30.
            rgb[i * 3] = px[i * 4 + 2];
            rgb[i * 3 + 1] = px[i * 4 + 1];
            rgb[i * 3 + 2] = px[i * 4];
        }
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!error.empty()) return error;
    return writePng(path, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), rgb);
}

LRESULT CALLBACK PlayerWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<PlayerWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        break;
    }
    case WM_PAINT:
        if (self && window == self->m_Video) {
            self->Paint(window);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        if (self && window == self->m_Video) return 1;
        break;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY:
        if (!GetParent(window)) PostQuitMessage(0);
        return 0;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void PlayerWindow::Paint(HWND window) {
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(m_Width) * m_Height, kBackground);
    long long number = -1;
    {
        // The lock is held while the subtitle is drawn into the private frame and is released
        // before any GDI call, so a renderer in Show does not wait for the screen.
        std::lock_guard<std::mutex> lock(m_ShownLock);
        drawSubtitle(m_Subtitle, frame, m_Width, m_Height);
        number = m_Frame;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = m_Width;
    // Negative for top-down rows, matching the order in which drawSubtitle fills the frame.
    info.bmiHeader.biHeight = -m_Height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(m_Width), static_cast<DWORD>(m_Height), 0, 0, 0,
                      static_cast<UINT>(m_Height), frame.data(), &info, DIB_RGB_COLORS);
    if (number >= 0) {
        char text[48];
        std::snprintf(text, sizeof(text), "frame %lld", number);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(200, 200, 200));
        TextOutA(dc, 8, 8, text, static_cast<int>(std::strlen(text)));
    }
    EndPaint(window, &ps);
}

void PlayerWindow::Run() {
    const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const bool registered =
        registerClass(kMainClass, &PlayerWindow::WindowProc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))) &&
        registerClass(kVideoClass, &PlayerWindow::WindowProc, nullptr);
    if (registered) {
        m_Main = CreateWindowExA(0, kMainClass, kCaption, WS_POPUP | WS_VISIBLE, 0, 0, m_Width, m_Height, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), this);
        if (m_Main)
            m_Video = CreateWindowExA(0, kVideoClass, kVideoCaption, WS_CHILD | WS_VISIBLE, 0, 0, m_Width, m_Height,
                                      m_Main, nullptr, GetModuleHandleA(nullptr), this);
    }
    if (m_Main) SetForegroundWindow(m_Main);
    SetEvent(m_Ready);
    if (m_Main) {
        MSG msg;
        for (;;) {
            // As a player's loop: a look before each take.
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
            if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
            if (msg.message == kFence) {
                SetEvent(m_Fenced);
                continue;
            }
            if (msg.message == kCall) {
                std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(msg.lParam));
                (*call)();
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    SetEvent(m_Closed);
    if (SUCCEEDED(hrCom)) CoUninitialize();
}

}  // namespace vexo::play
