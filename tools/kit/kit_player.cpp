// A player of the kit: everything it needs is the platform's DirectShow headers and VexoDemuxControl.h
// (with VexoDemuxControl_i.c for the interface ids). It creates "Vexo Demux" from the registered module
// (regsvr32 VexoMedia.ax), follows the call order of the player guide, renders every output pin into a
// null renderer, lists the file's titles, runs the graph, presses Down and Select in the starting menu and
// lists the audio tracks of the title that starts, with the events its callback sees (but event 6, the
// menu's media ending, which comes each time a menu starts over).
//
// Built from the kit's folder (x86_64-w64-mingw32-g++ for 64 bits):
//   i686-w64-mingw32-g++ -std=c++17 -Iinclude example/kit_player.cpp include/VexoDemuxControl_i.c
//       -o kit_player.exe -lole32 -loleaut32 -lstrmiids -luuid -static
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <dshow.h>
#include <shellapi.h>

#include <io.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "VexoDemuxControl.h"

namespace {

// The class id "Vexo Demux" is registered under.
const CLSID kClsidVexoDemux = {0x85516702, 0x9c45, 0x4a9c, {0x86, 0x1b, 0xbc, 0x44, 0x92, 0xd3, 0x55, 0xdc}};
// The platform's null renderer (qedit.dll), which takes any media type and shows nothing.
const CLSID kClsidNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

template <typename T>
struct Ref {
    T* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (p) p->Release();
    }
    void** out() { return reinterpret_cast<void**>(&p); }
    T* operator->() const { return p; }
};

std::mutex printLock;
std::FILE* out = stdout;
void Print(const std::string& line) {
    std::lock_guard<std::mutex> lock(printLock);
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
}

std::string Narrow(const WCHAR* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

// On the filter's main thread, before the filter acts on the event: print only, no waiting call.
void __cdecl OnEvent(LONG event, LONG a, LONG b, ULONG_PTR) {
    if (event == 6) return;
    Print("event " + std::to_string(event) + " " + std::to_string(a) + " " + std::to_string(b));
}

int Fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "kit_player: %s (0x%08lx)\n", what, static_cast<unsigned long>(hr));
    return 1;
}

// The filter's pins of one direction.
std::vector<IPin*> Pins(IBaseFilter* filter, PIN_DIRECTION direction) {
    std::vector<IPin*> pins;
    Ref<IEnumPins> all;
    if (FAILED(filter->EnumPins(&all.p))) return pins;
    IPin* pin = nullptr;
    while (all->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction)
            pins.push_back(pin);
        else
            pin->Release();
    }
    return pins;
}

HRESULT Connect(IGraphBuilder* graph, IPin* out, IBaseFilter* to) {
    std::vector<IPin*> in = Pins(to, PINDIR_INPUT);
    const HRESULT hr = in.empty() ? E_FAIL : graph->ConnectDirect(out, in.front(), nullptr);
    for (IPin* p : in) p->Release();
    return hr;
}

int Play(const WCHAR* file) {
    Ref<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.out());
    if (FAILED(hr)) return Fail("no filter graph", hr);
    Ref<IBaseFilter> source;
    if (FAILED(hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, source.out())))
        return Fail("no file source", hr);
    Ref<IFileSourceFilter> load;
    if (FAILED(hr = source->QueryInterface(IID_IFileSourceFilter, load.out())) ||
        FAILED(hr = load->Load(file, nullptr)))
        return Fail("the file cannot be loaded", hr);
    graph->AddFilter(source.p, L"File source");

    // 1. The filter from the registered module, and its interfaces.
    Ref<IBaseFilter> demux;
    if (FAILED(hr = CoCreateInstance(kClsidVexoDemux, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, demux.out())))
        return Fail("Vexo Demux is not registered (regsvr32 VexoMedia.ax)", hr);
    Ref<IDemuxMenuControl> menu;
    Ref<IDemuxCallback> events;
    if (FAILED(hr = demux->QueryInterface(IID_IDemuxMenuControl, menu.out())) ||
        FAILED(hr = demux->QueryInterface(IID_IDemuxCallback, events.out())))
        return Fail("Vexo Demux has no control interfaces", hr);
    // 2. Before the input connects: the switches and the callback.
    menu->SetExternalControllerEnabled(FALSE);
    if (FAILED(hr = events->SetEventCallback(&OnEvent, 0))) return Fail("the callback was refused", hr);
    // 3. The file source into the input pin: the file is opened.
    graph->AddFilter(demux.p, L"Vexo Demux");
    std::vector<IPin*> sourceOut = Pins(source.p, PINDIR_OUTPUT);
    hr = sourceOut.empty() ? E_FAIL : Connect(graph.p, sourceOut.front(), demux.p);
    for (IPin* p : sourceOut) p->Release();
    if (FAILED(hr)) return Fail("Vexo Demux refused the file", hr);
    // 4. Every output pin into a null renderer, then run.
    for (IPin* pin : Pins(demux.p, PINDIR_OUTPUT)) {
        Ref<IBaseFilter> renderer;
        if (SUCCEEDED(
                CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.out()))) {
            graph->AddFilter(renderer.p, nullptr);
            Connect(graph.p, pin, renderer.p);
        }
        pin->Release();
    }
    LONG titles = 0;
    if (menu->GetTitleCount(&titles) == S_OK) {
        Print("titles " + std::to_string(titles));
        for (LONG n = 1; n <= titles; ++n) {
            WCHAR name[128];
            if (menu->GetTitleName(n, name, 128) == S_OK) Print("title " + std::to_string(n) + " " + Narrow(name));
        }
    }
    Ref<IMediaControl> control;
    if (FAILED(hr = graph->QueryInterface(IID_IMediaControl, control.out())) || FAILED(hr = control->Run()))
        return Fail("the graph does not run", hr);
    OAFilterState state = State_Stopped;
    control->GetState(5000, &state);
    // The keys return once the filter has dispatched their event: the callback has printed it by then.
    char result[32];
    std::snprintf(result, sizeof result, "Down 0x%08lx", static_cast<unsigned long>(menu->Down()));
    Print(result);
    std::snprintf(result, sizeof result, "Select 0x%08lx", static_cast<unsigned long>(menu->Select()));
    Print(result);
    LONG tracks = 0;
    if (menu->GetAudioTrackCount(&tracks) == S_OK) {
        for (LONG n = 1; n <= tracks; ++n) {
            WCHAR name[128];
            if (menu->GetAudioTrackName(n, name, 128) == S_OK) Print("audio " + std::to_string(n) + " " + Narrow(name));
        }
    }
    control->Stop();
    control->GetState(5000, &state);
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 2) {
        std::fprintf(stderr, "usage: kit_player FILE\n");
        return 2;
    }
    // The filter writes a seek's position (" 00:00:00:000 ") to the process's standard output: that is
    // made the standard error, and this program's lines go to a copy of the original.
    std::fflush(stdout);
    const int own = _dup(_fileno(stdout));
    if (own < 0 || _dup2(_fileno(stderr), _fileno(stdout)) != 0) return 1;
    out = _fdopen(own, "w");
    if (!out) return 1;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    const int status = Play(argv[1]);
    LocalFree(argv);
    CoUninitialize();
    return status;
}
