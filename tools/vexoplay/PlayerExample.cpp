// The example of docs/player-interfaces.md as a whole program: a player driving "Vexo Demux" through its
// control interfaces, in the order that page gives. It builds the graph (the platform's file source, the
// demultiplexer from the registered module, and vexoplay's renderers standing where a player's decoders
// and renderers would), runs it, moves the highlight of the starting menu down, selects that button and
// lists the audio tracks of the title it starts, by name:
//
//     player_example FILE
//
// Each line it prints: `event N A B` for every event the callback sees, `Down 0xHRESULT` and
// `Select 0xHRESULT` for the two keys, `audio N NAME` per named audio track. Exit status 0, or 1 with
// the reason on the standard error.
#include "ModuleFilters.h"
#include "PlayerRenderers.h"
#include "demux/GraphUtility.h"
#include "platform/VexoGuids.h"
#include "support/ComPtr.h"
#include "support/Utf.h"

#include "VexoDemuxControl.h"

#include <dshow.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace {

using vexo::ComPtr;

// What the player shows. The callback and the player's own thread both print: one line at a time.
class Player {
public:
    explicit Player(std::FILE* out) : m_Out(out) {}
    void Show(LONG event, LONG a, LONG b) {
        Print("event " + std::to_string(event) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    void Result(const char* key, HRESULT hr) {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(hr));
        Print(std::string(key) + " " + text);
    }
    void AddAudioTrack(LONG n, const WCHAR* name) {
        Print("audio " + std::to_string(n) + " " + vexo::utf16ToUtf8(reinterpret_cast<const char16_t*>(name)));
    }

private:
    void Print(const std::string& line) {
        std::lock_guard lock(m_Lock);
        std::fprintf(m_Out, "%s\n", line.c_str());
        std::fflush(m_Out);
    }
    std::FILE* m_Out;
    std::mutex m_Lock;
};

// Runs on the filter's main thread before the filter acts on the event: no waiting call from here.
void __cdecl OnEvent(LONG event, LONG a, LONG b, ULONG_PTR context) {
    auto* player = reinterpret_cast<Player*>(context);
    player->Show(event, a, b);
}

int Fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "player_example: %s (0x%08lx)\n", what, static_cast<unsigned long>(hr));
    return 1;
}

HRESULT Connect(IGraphBuilder* graph, IPin* out, IBaseFilter* to) {
    const ComPtr<IPin> in = vexo::pinByDirection(to, PINDIR_INPUT);
    if (!in) return E_FAIL;
    return graph->ConnectDirect(out, in.get(), nullptr);
}

int Play(const wchar_t* file, std::FILE* out) {
    Player player(out);
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
    if (FAILED(hr)) return Fail("no filter graph", hr);
    ComPtr<IBaseFilter> source;
    hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, source.putVoid());
    if (FAILED(hr)) return Fail("no file source", hr);
    ComPtr<IFileSourceFilter> load;
    if (FAILED(hr = source.as(load)) || FAILED(hr = load->Load(file, nullptr))) return Fail("cannot load the file", hr);
    graph->AddFilter(source.get(), L"File source");

    // 1. Create the filter and ask for the interfaces.
    vexo::play::CreatedFilter created = vexo::play::createModuleFilter(vexo::CLSID_VexoDemux);
    if (!created.filter) return Fail(("Vexo Demux: " + created.error).c_str(), created.result);
    IBaseFilter* demux = created.filter.get();
    ComPtr<IDemuxMenuControl> menu;
    ComPtr<IDemuxCallback> events;
    if (FAILED(hr = demux->QueryInterface(IID_IDemuxMenuControl, menu.putVoid())) ||
        FAILED(hr = demux->QueryInterface(IID_IDemuxCallback, events.putVoid())))
        return Fail("Vexo Demux has no control interfaces", hr);

    // 2. Before the input pin is connected: the switches and the callback.
    menu->SetExternalControllerEnabled(FALSE);
    if (FAILED(hr = events->SetEventCallback(&OnEvent, reinterpret_cast<ULONG_PTR>(&player))))
        return Fail("the callback was refused", hr);

    // 3. Connect the file source to the input pin: the file is opened.
    graph->AddFilter(demux, L"Vexo Demux");
    const ComPtr<IPin> sourceOut = vexo::pinByDirection(source.get(), PINDIR_OUTPUT);
    if (!sourceOut || FAILED(hr = Connect(graph.get(), sourceOut.get(), demux)))
        return Fail("Vexo Demux refused the file", hr);

    // 4. Connect the output pins (the video, audio and subtitle ones, as the file has them) and run.
    for (int n = 0;; ++n) {
        const ComPtr<IPin> pin = vexo::pinByNumber(demux, n);
        if (!pin) break;
        PIN_INFO info = {};
        if (FAILED(pin->QueryPinInfo(&info))) continue;
        if (info.pFilter) info.pFilter->Release();
        if (info.dir != PINDIR_OUTPUT) continue;
        const std::wstring name = info.achName;
        vexo::play::RendererOptions options;
        options.keepLog = false;  // this player shows no pictures
        options.discardSamples = true;
        ComPtr<IBaseFilter> renderer;
        if (name == L"Video")
            renderer = vexo::play::CreateVideoRenderer(nullptr, options);
        else if (name == L"Audio")
            renderer = vexo::play::CreateAudioRenderer(nullptr, options);
        else if (name == L"Subtitle")
            renderer = vexo::play::CreateSubtitleRenderer(nullptr, options);
        if (!renderer) continue;
        graph->AddFilter(renderer.get(), name.c_str());
        if (FAILED(hr = Connect(graph.get(), pin.get(), renderer.get()))) return Fail("a renderer refused its pin", hr);
    }
    ComPtr<IMediaControl> control;
    if (FAILED(hr = graph.as(control)) || FAILED(hr = control->Run())) return Fail("the graph does not run", hr);
    OAFilterState state = State_Stopped;
    if (control->GetState(5000, &state) != S_OK || state != State_Running) return Fail("the graph does not run", hr);

    // The keys post an event and return once the filter has dispatched it: the callback has seen it by then.
    hr = menu->Down();
    player.Result("Down", hr);  // S_OK: the next button is highlighted
    hr = menu->Select();
    player.Result("Select", hr);  // S_OK: the button's title plays

    LONG tracks = 0;
    if (menu->GetAudioTrackCount(&tracks) == S_OK) {
        for (LONG n = 1; n <= tracks; ++n) {
            WCHAR name[64];
            if (menu->GetAudioTrackName(n, name, 64) == S_OK) player.AddAudioTrack(n, name);
        }
    }
    control->Stop();
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 2) {
        std::fprintf(stderr, "usage: player_example FILE\n");
        return 2;
    }
    const std::wstring file = argv[1];
    LocalFree(argv);
    // The filter shares this process's C runtime and writes a seek's position to its standard output: that
    // is made the standard error, and the player's lines go to a copy of the original, exactly as written.
    std::fflush(stdout);
    const int own = _dup(_fileno(stdout));
    if (own < 0 || _dup2(_fileno(stderr), _fileno(stdout)) != 0) return 1;
    _setmode(own, _O_BINARY);
    std::FILE* out = _fdopen(own, "wb");
    if (!out) return 1;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    const int status = Play(file.c_str(), out);
    std::fclose(out);
    CoUninitialize();
    return status;
}
