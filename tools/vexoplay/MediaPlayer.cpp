#include "MediaPlayer.h"

#include "ModuleFilters.h"
#include "OpenFailure.h"
#include "PlayerRenderers.h"
#include "PlayerWindow.h"
#include "demux/GraphUtility.h"
#include "platform/VexoGuids.h"
#include "support/ComPtr.h"
#include "playback/MenuEvents.h"
#include "support/MediaTime.h"
#include "support/Utf.h"

#include "VexoDemuxControl.h"

#include <dshow.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace vexo::play {

namespace {

// Bounds the wait for a state change after Run or Pause. Running out of it does not fail the
// action, whose own code is returned.
constexpr DWORD kStateTimeoutMs = 5000;
// A failure code, so an expired wait can be told from S_OK by playMedia and reaches the listing
// like the code of any other action.
constexpr HRESULT kEndOfStreamTimedOut = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
// A duration reported beyond a day is not waited for in full.
constexpr LONGLONG kLongestDurationMs = 24LL * 3600 * 1000;

std::string hresultHex(HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08lx", static_cast<unsigned long>(hr));
    return code;
}

// Pads the code to eight hexadecimal digits: E_FAIL after "no filter graph" gives "no filter graph
// (0x80004005)". The ten characters and the terminator fit the buffer.
std::string hresultText(const std::string& what, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08lx", static_cast<unsigned long>(hr));
    return what + " (" + code + ")";
}

// unique_ptr calls its deleter only for a non-null pointer, so a failed open never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The platform's file source offers a file as Stream/Avi, the type the demultiplexer takes, only when its
// form type (bytes 8 to 11) is "AVI "; anything else would fail later with a bare type error.
std::string checkFormType(const std::wstring& path) {
    std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path.c_str(), L"rb"));
    if (!file) return openFailure(path);
    std::array<char, 12> head{};
    if (std::fread(head.data(), 1, head.size(), file.get()) != head.size() || std::memcmp(head.data(), "RIFF", 4) != 0)
        return "not a RIFF file";
    if (std::memcmp(head.data() + 8, "AVI ", 4) != 0)
        return "its form type (bytes 8 to 11) is not \"AVI \": the platform's file source does not offer it "
               "as an AVI stream";
    return {};
}

// Stops the graph however playing ends, so that no filter is left running when the graph goes.
struct GraphStopper {
    ComPtr<IMediaControl> control;
    ~GraphStopper() {
        // The control is still null when Build failed before obtaining it; there is nothing to
        // stop then.
        if (control) control->Stop();
    }
};

// The name is what ConnectRenderers matches against its table; a failed query gives an empty name,
// which matches no entry there.
std::wstring pinName(IPin* pin) {
    PIN_INFO info = {};
    if (FAILED(pin->QueryPinInfo(&info))) return {};
    // QueryPinInfo returns the owning filter with a reference added. Adopting it releases that
    // reference on return; without this each call would leak one and keep the filter alive.
    const ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::adopt(info.pFilter);
    return info.achName;
}

// ConnectDirect puts no other filter between the two pins, and the null type leaves the choice of
// media type to them. A missing pin on either side becomes E_FAIL, so callers may pass a null out.
HRESULT connectPins(IGraphBuilder* graph, IPin* out, IBaseFilter* to) {
    const ComPtr<IPin> in = pinByDirection(to, PINDIR_INPUT);
    if (!out || !in) return E_FAIL;
    return graph->ConnectDirect(out, in.get(), nullptr);
}

// In a viewer's window a title's end goes on as the menus say: to the title menu, else the root menu. The
// filter says the title ended as it sends the title's last samples, before the renderers have them all,
// and going to a menu flushes what they have not had: the follower goes on once every renderer had its
// end of stream (or after a while, should they never get there), on a thread of its own, so that the
// filter's callback returns at once.
class TitleEndFollower {
public:
    explicit TitleEndFollower(Listing& listing) : m_Listing(listing) {}
    ~TitleEndFollower() { Stop(); }
    TitleEndFollower(const TitleEndFollower&) = delete;
    TitleEndFollower& operator=(const TitleEndFollower&) = delete;

    void Start(IDemuxMenuControl* menu) {
        m_Menu = menu;
        m_Thread = std::thread([this] { Run(); });
    }
    // From the filter's callback, on its main thread.
    void TitleEnded() {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bPending = true;
        m_Changed.notify_all();
    }
    // Before the filter goes: a title end said after this is not followed.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_bStopping = true;
            m_Changed.notify_all();
        }
        if (m_Thread.joinable()) m_Thread.join();
    }

private:
    // How long the renderers may take to have the title's end; the wait is cut in slices to see a stop.
    static constexpr auto kDrainLimit = std::chrono::seconds(10);
    static constexpr DWORD kSliceMs = 50;

    void Run() {
        std::unique_lock<std::mutex> lock(m_Lock);
        for (;;) {
            m_Changed.wait(lock, [&] { return m_bPending || m_bStopping; });
            if (m_bStopping) return;
            m_bPending = false;
            lock.unlock();
            const auto limit = std::chrono::steady_clock::now() + kDrainLimit;
            while (!m_Listing.WaitUntilAllEnded(kSliceMs) && !Stopping() && std::chrono::steady_clock::now() < limit) {}
            if (!Stopping()) GoOn();
            lock.lock();
        }
    }
    bool Stopping() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_bStopping;
    }
    void GoOn() {
        boolean has = 0;
        if (m_Menu->HasTitleMenu(&has) == S_OK && has) {
            m_Listing.TextLine("# title ended: the title menu " + hresultHex(m_Menu->GoToTitleMenu()));
        } else if (m_Menu->HasRootMenu(&has) == S_OK && has) {
            m_Listing.TextLine("# title ended: the root menu " + hresultHex(m_Menu->GoToRootMenu()));
        }
    }

    Listing& m_Listing;
    IDemuxMenuControl* m_Menu = nullptr;  // the filter's own, which outlives the thread
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_bPending = false;
    bool m_bStopping = false;
    std::thread m_Thread;
};

class MediaGraph {
public:
    MediaGraph(const MediaOptions& options, Listing& listing, MediaResult& result)
        : m_Follower(listing),
          m_Sink{&listing, options.window ? &m_Follower : nullptr},
          m_Options(options),
          m_Listing(listing),
          m_Result(result) {}
    // The follower's thread calls into the filter: it ends before the filter goes.
    ~MediaGraph() { m_Follower.Stop(); }

    // An empty text when the graph was built.
    std::string Build();
    HRESULT Do(const Action& action);
    // The track table of --tracks.
    void ListTracks();
    // Stops the graph now (the stopper would at the end).
    void Stop() {
        m_Follower.Stop();
        m_Stopper.control->Stop();
    }
    void WaitUntilWindowClosed() { m_Window->WaitUntilClosed(INFINITE); }
    std::string Screenshot(const std::wstring& path) { return m_Window ? m_Window->Screenshot(path) : "no window"; }
    // The longest wait for an end of stream: the limit beyond the duration the graph reports.
    DWORD EndOfStreamLimit();
    [[nodiscard]] Listing::Wait LastWait() const { return m_LastWait; }

private:
    ComPtr<IBaseFilter> ModuleFilter(REFCLSID clsid, std::string& error);
    std::string ApplySettings();
    std::string ConnectRenderers();
    std::string QueryControls();
    HRESULT DoControl(const Action& action);
    static void __cdecl OnEvent(LONG event, LONG first, LONG second, ULONG_PTR context);

    std::string OpenWindow();
    // The video pin into the platform's video renderer inside the window, when a decoder for it is there.
    bool VideoIntoWindow(IPin* pin);
    HRESULT DoInWindow(const Action& action);

    // What the filter's callback reaches. First, so that they go last: the filter, and its thread that
    // calls back, are gone before they are.
    TitleEndFollower m_Follower;
    struct EventSink {
        Listing* listing = nullptr;
        TitleEndFollower* follower = nullptr;  // in a window
    };
    EventSink m_Sink;
    const MediaOptions& m_Options;
    Listing& m_Listing;
    MediaResult& m_Result;
    // Outlives the graph: the renderers show what they receive in it, and the platform's video renderer
    // lives on its thread.
    std::unique_ptr<PlayerWindow> m_Window;
    ComPtr<IGraphBuilder> m_Graph;
    GraphStopper m_Stopper;
    ComPtr<IBaseFilter> m_Demux;
    ComPtr<IDemuxMenuControl> m_Menu;
    ComPtr<IDemuxPlaybackControl> m_Playback;
    // How the last eos ended.
    Listing::Wait m_LastWait = Listing::Wait::Ended;
};

// On the filter's main thread, before the filter acts on the event: the listing's lock keeps the line whole.
void __cdecl MediaGraph::OnEvent(LONG event, LONG first, LONG second, ULONG_PTR context) {
    const auto* sink = reinterpret_cast<const EventSink*>(context);
    sink->listing->EventLine(event, first, second);
    if (event == toInt(MenuEventId::TitleEnd) && sink->follower) sink->follower->TitleEnded();
}

std::string MediaGraph::QueryControls() {
    HRESULT hr = m_Demux->QueryInterface(IID_IDemuxMenuControl, m_Menu.putVoid());
    if (FAILED(hr)) return hresultText("the demultiplexer has no menu control", hr);
    if (FAILED(hr = m_Demux->QueryInterface(IID_IDemuxPlaybackControl, m_Playback.putVoid())))
        return hresultText("the demultiplexer has no playback control", hr);
    ComPtr<IDemuxCallback> callback;
    if (FAILED(hr = m_Demux->QueryInterface(IID_IDemuxCallback, callback.putVoid())))
        return hresultText("the demultiplexer has no event callback", hr);
    if (m_Sink.follower) m_Follower.Start(m_Menu.get());
    if (FAILED(hr = callback->SetEventCallback(&MediaGraph::OnEvent, reinterpret_cast<ULONG_PTR>(&m_Sink))))
        return hresultText("the demultiplexer refused the event callback", hr);
    return {};
}

// Callers test the returned pointer; error is written only on failure and keeps its former text
// otherwise.
ComPtr<IBaseFilter> MediaGraph::ModuleFilter(REFCLSID clsid, std::string& error) {
    CreatedFilter created = createModuleFilter(clsid);
    // Noted before the result is looked at, so a registration is reported even if creating the
    // filter failed after it.
    if (!created.registered.empty()) m_Result.notes.push_back(L"registered " + created.registered);
    if (FAILED(created.result)) error = created.error;
    return created.filter;
}

std::string MediaGraph::ApplySettings() {
    // Both options at their defaults ask for no change, so the settings interface is not even
    // required then.
    if (m_Options.acceptPlainFiles == false && m_Options.restartOnTitleChange) return {};
    ComPtr<IDemuxSettings> settings;
    HRESULT hr = m_Demux.as(settings);
    if (FAILED(hr)) return hresultText("the demultiplexer has no settings interface", hr);
    // The option is tested first, so the setter is called, and hr changed, only where the option
    // departs from its default. The same goes for the title setting below.
    if (m_Options.acceptPlainFiles && FAILED(hr = settings->SetAcceptPlainFiles(TRUE)))
        return hresultText("the demultiplexer refused to accept plain files", hr);
    if (!m_Options.restartOnTitleChange && FAILED(hr = settings->SetRestartOnTitleChange(FALSE)))
        return hresultText("the demultiplexer refused to play titles on without a restart", hr);
    return {};
}

std::string MediaGraph::Build() {
    if (std::string reason = checkFormType(m_Options.file); !reason.empty()) return reason;
    HRESULT hr =
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, m_Graph.putVoid());
    if (FAILED(hr)) return hresultText("no filter graph", hr);
    if (FAILED(hr = m_Graph.as(m_Stopper.control))) return hresultText("no graph control", hr);

    ComPtr<IBaseFilter> source;
    hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, source.putVoid());
    if (FAILED(hr)) return hresultText("no file source", hr);
    ComPtr<IFileSourceFilter> load;
    if (FAILED(hr = source.as(load))) return hresultText("no file source", hr);
    if (FAILED(hr = load->Load(m_Options.file.c_str(), nullptr)))
        return hresultText("the file source cannot load it", hr);
    if (FAILED(hr = m_Graph->AddFilter(source.get(), L"File source")))
        return hresultText("cannot add the file source", hr);

    std::string error;
    m_Demux = ModuleFilter(CLSID_VexoDemux, error);
    if (!m_Demux) return "Vexo Demux: " + error;
    // Read while the input connects: set before it.
    if (std::string reason = ApplySettings(); !reason.empty()) return reason;
    if (std::string reason = QueryControls(); !reason.empty()) return reason;
    if (FAILED(hr = m_Graph->AddFilter(m_Demux.get(), kDemuxName))) return hresultText("cannot add Vexo Demux", hr);
    const ComPtr<IPin> sourceOut = pinByDirection(source.get(), PINDIR_OUTPUT);
    const ComPtr<IPin> demuxIn = pinByDirection(m_Demux.get(), PINDIR_INPUT);
    if (!sourceOut || !demuxIn) return "the file source or Vexo Demux has no pin to connect";
    if (FAILED(hr = m_Graph->ConnectDirect(sourceOut.get(), demuxIn.get(), nullptr))) {
        std::string reason = hresultText("Vexo Demux does not take the file", hr);
        if (!m_Options.acceptPlainFiles)
            reason += "; a file without menus, extra audio tracks or subtitles needs --accept-plain";
        return reason;
    }
    if (m_Options.window)
        if (std::string reason = OpenWindow(); !reason.empty()) return reason;
    return ConnectRenderers();
}

std::string MediaGraph::OpenWindow() {
    // The window's video area takes the picture's size, from the type the Video pin offers.
    std::int32_t width = 0, height = 0;
    const ComPtr<IPin> video = pinByNumber(m_Demux.get(), 1);
    ComPtr<IEnumMediaTypes> types;
    AM_MEDIA_TYPE* type = nullptr;
    if (video && SUCCEEDED(video->EnumMediaTypes(types.put())) && types && types->Next(1, &type, nullptr) == S_OK) {
        if (type->formattype == FORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER) && type->pbFormat) {
            const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
            width = info->bmiHeader.biWidth;
            height = std::abs(info->bmiHeader.biHeight);
        }
        DeleteMediaType(type);
    }
    m_Window = std::make_unique<PlayerWindow>(width, height);
    return m_Window->Open();
}

bool MediaGraph::VideoIntoWindow(IPin* pin) {
    ComPtr<IBaseFilter> renderer;
    // Its window belongs to the thread that makes it: the window's, which pumps messages.
    m_Window->Call([&] {
        CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.putVoid());
    });
    if (!renderer || FAILED(m_Graph->AddFilter(renderer.get(), L"Video Renderer"))) return false;
    const ComPtr<IPin> in = pinByDirection(renderer.get(), PINDIR_INPUT);
    if (!in || FAILED(m_Graph->Connect(pin, in.get()))) {
        m_Graph->RemoveFilter(renderer.get());
        m_Result.notes.push_back(
            L"no decoder takes the video to the platform's video renderer: the window shows "
            L"the subtitle pictures and the video frame's number");
        return false;
    }
    ComPtr<IVideoWindow> window;
    if (SUCCEEDED(renderer->QueryInterface(IID_IVideoWindow, window.putVoid()))) {
        window->put_Owner(reinterpret_cast<OAHWND>(m_Window->Video()));
        window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        RECT area = {};
        GetClientRect(m_Window->Video(), &area);
        window->SetWindowPosition(0, 0, area.right, area.bottom);
        window->put_Visible(-1);
    }
    m_Result.notes.push_back(L"the video plays through the platform's video renderer in the window");
    return true;
}

std::string MediaGraph::ConnectRenderers() {
    using Factory = ComPtr<IBaseFilter> (*)(CRecordingRenderer**, RendererOptions);
    struct Kind {
        const wchar_t* pin;
        const char* renderer;  // its name in the listing
        const wchar_t* filterName;
        Factory create;
    };
    static const Kind kKinds[] = {{L"Video", "video", L"video", &CreateVideoRenderer},
                                  {L"Audio", "audio", L"audio", &CreateAudioRenderer},
                                  {L"Subtitle", "subtitle", L"subtitle", &CreateSubtitleRenderer}};
    // The demultiplexer made its pins when its input connected: Video, then Audio and Subtitle when the
    // file has them.
    std::vector<ComPtr<IPin>> outputs;
    for (int n = 0;; ++n) {
        ComPtr<IPin> pin = pinByNumber(m_Demux.get(), n);
        if (!pin) break;
        PIN_DIRECTION direction = PINDIR_INPUT;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) outputs.push_back(pin);
    }
    for (const ComPtr<IPin>& pin : outputs) {
        const std::wstring name = pinName(pin.get());
        const Kind* kind = nullptr;
        for (const Kind& k : kKinds)
            if (name == k.pin) kind = &k;
        if (!kind) continue;  // a pin the player has no renderer for stays unconnected
        if (name == L"Video" && m_Window && VideoIntoWindow(pin.get())) continue;
        RendererOptions options;
        options.keepLog = false;
        options.discardSamples = m_Options.discardSamples;
        options.paced = m_Options.realtime;
        options.listener = m_Listing.ListenerFor(kind->renderer);
        if (m_Window) {
            // The window shows what arrives too.
            options.listener = [listing = std::move(options.listener), window = m_Window.get(),
                                renderer = std::string(kind->renderer)](const RecordedEvent& e) {
                listing(e);
                window->Show(renderer, e);
            };
        }
        const ComPtr<IBaseFilter> renderer = kind->create(nullptr, std::move(options));
        if (!renderer) return "out of memory";
        const std::string what = std::string("the ") + kind->renderer + " renderer";
        HRESULT hr = m_Graph->AddFilter(renderer.get(), kind->filterName);
        if (FAILED(hr)) return hresultText("cannot add " + what, hr);

        ComPtr<IPin> from = pin;
        if (name == L"Subtitle" && m_Options.subtitleDecoder) {
            std::string error;
            const ComPtr<IBaseFilter> decoder = ModuleFilter(CLSID_VexoSubtitleDecoder, error);
            if (!decoder) return "Vexo Subtitle Decoder: " + error;
            if (FAILED(hr = m_Graph->AddFilter(decoder.get(), kSubtitleDecoderName)))
                return hresultText("cannot add Vexo Subtitle Decoder", hr);
            if (FAILED(hr = connectPins(m_Graph.get(), pin.get(), decoder.get())))
                return hresultText("Vexo Subtitle Decoder refused the Subtitle pin", hr);
            from = pinByDirection(decoder.get(), PINDIR_OUTPUT);
        }
        if (FAILED(hr = connectPins(m_Graph.get(), from.get(), renderer.get())))
            return hresultText(what + " refused its pin", hr);
    }
    return {};
}

// Adds the duration in milliseconds to the fixed allowance: a file of 90 s gives 90000 + 30000 =
// 120000 ms.
DWORD MediaGraph::EndOfStreamLimit() {
    LONGLONG duration = 0;
    ComPtr<IMediaSeeking> seeking;
    // A graph that cannot seek, reports no duration or reports a negative one counts as 0, which
    // leaves the allowance of 30000 ms alone.
    if (FAILED(m_Graph.as(seeking)) || FAILED(seeking->GetDuration(&duration)) || duration < 0) duration = 0;
    const LONGLONG ms = std::min<LONGLONG>(duration / kUnitsPerMillisecond, kLongestDurationMs);
    // The cap keeps the cast and the sum in range: at most 86400000 + 30000 = 86430000, well
    // within a DWORD.
    return kEndOfStreamLimitMs + static_cast<DWORD>(ms);
}

// The viewer's keys and pointer as they reach the window: through the input capture's hooks.
HRESULT MediaGraph::DoInWindow(const Action& action) {
    switch (action.kind) {
    case Action::Kind::Up: m_Window->Key(VK_UP); return S_OK;
    case Action::Kind::Down: m_Window->Key(VK_DOWN); return S_OK;
    case Action::Kind::Left: m_Window->Key(VK_LEFT); return S_OK;
    case Action::Kind::Right: m_Window->Key(VK_RIGHT); return S_OK;
    case Action::Kind::Select: m_Window->Key(VK_RETURN); return S_OK;
    case Action::Kind::RootMenu: m_Window->Key('M'); return S_OK;
    case Action::Kind::TitleMenu: m_Window->Key('T'); return S_OK;
    case Action::Kind::PointerMove:
    case Action::Kind::PointerClick:
        return m_Window->Pointer(static_cast<std::int32_t>(action.value), static_cast<std::int32_t>(action.value2),
                                 action.kind == Action::Kind::PointerClick);
    default: return S_FALSE;
    }
}

HRESULT MediaGraph::DoControl(const Action& action) {
    if (m_Window) {
        const HRESULT hr = DoInWindow(action);
        if (hr != S_FALSE) return hr;
    }
    IDemuxMenuControl* menu = m_Menu.get();
    const auto number = static_cast<LONG>(action.value);
    switch (action.kind) {
    case Action::Kind::Up: return menu->Up();
    case Action::Kind::Down: return menu->Down();
    case Action::Kind::Left: return menu->Left();
    case Action::Kind::Right: return menu->Right();
    case Action::Kind::Select: return menu->Select();
    case Action::Kind::RootMenu: return menu->GoToRootMenu();
    case Action::Kind::TitleMenu: return menu->GoToTitleMenu();
    case Action::Kind::PointerMove: return menu->PointerMove(number, static_cast<LONG>(action.value2));
    case Action::Kind::PointerClick: return menu->PointerClick(number, static_cast<LONG>(action.value2));
    case Action::Kind::AudioTrack: return menu->SetAudioTrack(number);
    case Action::Kind::SubtitleTrack: return menu->SetSubtitleTrack(number);
    case Action::Kind::AudioOff: return menu->SetAudioOff();
    case Action::Kind::SubtitleOff: return menu->SetSubtitleOff();
    case Action::Kind::Chapter: return menu->SetChapter(number);
    case Action::Kind::Title: return menu->SetTitle(number);
    case Action::Kind::Trick: return m_Playback->SetTrickStep(number);
    default: return E_UNEXPECTED;
    }
}

namespace {

// Names come back in a buffer of this many characters, the terminator included.
constexpr LONG kNameCapacity = 256;

// WCHAR is a 16-bit UTF-16 unit on Windows, hence the cast. The name has to be terminated, as the
// string is built up to its first zero.
std::string nameText(const WCHAR* name) {
    return vexo::utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(name)));
}

}  // namespace

void MediaGraph::ListTracks() {
    using Count = HRESULT (STDMETHODCALLTYPE IDemuxMenuControl::*)(LONG*);
    using Name = HRESULT (STDMETHODCALLTYPE IDemuxMenuControl::*)(LONG, WCHAR*, LONG);
    struct Kind {
        const char* name;
        Count count;
        Name title;
    };
    // A player's lists: tracks by number among their kind, from 1, "-" for a name not given. Chapters are
    // the current title's; a list the filter does not give (tracks and chapters inside a menu) is left out.
    static const Kind kKinds[] = {
        {"audio", &IDemuxMenuControl::GetAudioTrackCount, &IDemuxMenuControl::GetAudioTrackName},
        {"subtitle", &IDemuxMenuControl::GetSubtitleTrackCount, &IDemuxMenuControl::GetSubtitleTrackName},
        {"chapter", &IDemuxMenuControl::GetChapterCount, &IDemuxMenuControl::GetChapterName},
        {"title", &IDemuxMenuControl::GetTitleCount, &IDemuxMenuControl::GetTitleName}};
    IDemuxMenuControl* menu = m_Menu.get();
    m_Listing.TextLine("kind\tnumber\tname");
    for (const Kind& kind : kKinds) {
        LONG count = 0;
        if ((menu->*kind.count)(&count) != S_OK) continue;
        for (LONG n = 1; n <= count; ++n) {
            WCHAR name[kNameCapacity] = {};
            const HRESULT hr = (menu->*kind.title)(n, name, kNameCapacity);
            m_Listing.TextLine(std::string(kind.name) + "\t" + std::to_string(n) + "\t" +
                               (hr == S_OK && name[0] != 0 ? nameText(name) : "-"));
        }
    }
}

HRESULT MediaGraph::Do(const Action& action) {
    IMediaControl* control = m_Stopper.control.get();
    switch (action.kind) {
    case Action::Kind::Run: {
        const HRESULT hr = control->Run();
        // Carry on once every filter runs: the next action finds the graph in its state.
        OAFilterState state = State_Stopped;
        if (SUCCEEDED(hr)) control->GetState(kStateTimeoutMs, &state);
        return hr;
    }
    case Action::Kind::Pause: {
        const HRESULT hr = control->Pause();
        OAFilterState state = State_Stopped;
        if (SUCCEEDED(hr)) control->GetState(kStateTimeoutMs, &state);
        return hr;
    }
    case Action::Kind::Stop: {
        const HRESULT hr = control->Stop();
        m_Listing.ForgetEnds();
        return hr;
    }
    case Action::Kind::Wait: Sleep(static_cast<DWORD>(action.value)); return S_OK;
    case Action::Kind::EndOfStream:
        m_LastWait = m_Listing.WaitForEndOfStream(kEndOfStreamStallMs, EndOfStreamLimit());
        return m_LastWait == Listing::Wait::Ended ? S_OK : kEndOfStreamTimedOut;
    case Action::Kind::Seek: {
        ComPtr<IMediaSeeking> seeking;
        HRESULT hr = m_Graph.as(seeking);
        if (FAILED(hr)) return hr;
        LONGLONG position = action.value;
        return seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
    default: return DoControl(action);
    }
}

}  // namespace

MediaResult playMedia(const MediaOptions& options, Listing& listing) {
    MediaResult result;
    const auto fail = [&](std::string reason) {
        result.exitStatus = 1;
        result.error = std::move(reason);
        return result;
    };
    // Which cause ended a wait for the end of the stream.
    const auto why = [](Listing::Wait wait) {
        if (wait == Listing::Wait::Stalled)
            return "nothing arrived for " + std::to_string(kEndOfStreamStallMs / 1000) + " s";
        return "the file played longer than its duration and " + std::to_string(kEndOfStreamLimitMs / 1000) +
               " s (a menu plays until the viewer acts)";
    };
    MediaGraph graph(options, listing, result);
    if (std::string reason = graph.Build(); !reason.empty()) return fail(std::move(reason));
    const auto started = std::chrono::steady_clock::now();
    const auto stop = [&] {
        graph.Stop();
        result.playSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    if (options.tracksOnly) {
        // The lists as they stand after the script: inside a menu the filter gives no track lists.
        if (options.script)
            for (const Action& action : *options.script) graph.Do(action);
        graph.ListTracks();
        stop();
        return result;
    }
    if (!options.script && options.window) {
        // The viewer plays with the real keyboard and pointer until the window is closed.
        const HRESULT hr = graph.Do(Action{Action::Kind::Run, 0, 0, "run"});
        if (FAILED(hr)) return fail(hresultText("the graph does not run", hr));
        graph.WaitUntilWindowClosed();
        stop();
        return result;
    }
    if (!options.script) {
        const HRESULT hr = graph.Do(Action{Action::Kind::Run, 0, 0, "run"});
        if (FAILED(hr)) return fail(hresultText("the graph does not run", hr));
        // A menu plays until a viewer acts: once it is seen waiting, playing ends.
        const Listing::Wait wait = listing.WaitForEndOfStream(kEndOfStreamStallMs, graph.EndOfStreamLimit(), true);
        stop();
        if (wait == Listing::Wait::MenuWaits) {
            result.notes.push_back(
                L"the menu's media played to its end and the menu waits for a viewer (it loops, "
                L"or shows its last picture, until one acts): playing ends here (--script or "
                L"--window to act on it)");
            return result;
        }
        if (wait != Listing::Wait::Ended)
            return fail("the renderers did not reach the end of the stream: " + why(wait));
        return result;
    }
    bool endMissed = false;
    Listing::Wait missed = Listing::Wait::Ended;
    for (const Action& action : *options.script) {
        const HRESULT hr = graph.Do(action);
        listing.ActionLine(action.text, hr);
        if (action.kind == Action::Kind::EndOfStream && hr != S_OK && !endMissed) {
            endMissed = true;
            missed = graph.LastWait();
        }
    }
    if (!options.screenshot.empty())
        if (std::string reason = graph.Screenshot(options.screenshot); !reason.empty())
            return fail("the screenshot: " + reason);
    stop();
    if (endMissed) return fail("an eos of the script timed out: " + why(missed));
    return result;
}

}  // namespace vexo::play
