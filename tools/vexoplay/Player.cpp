#include "Player.h"

#include "EventLine.h"
#include "PacketFile.h"
#include "PushSource.h"
#include "RecordingRenderer.h"
#include "TestTypes.h"
#include "container/GraphUtility.h"
#include "subtitle/CVexoSubtitleDecoder.h"
#include "subtitle/SubtitlePacket.h"
#include "support/ComPtr.h"

#include <cstdio>
#include <memory>
#include <variant>

namespace vexo::play {

namespace {

using doubles::CPushSource;
using doubles::CRecordingRenderer;
using doubles::ScriptItem;

// How long the renderers may take to see the end of the stream once everything was pushed.
constexpr DWORD kEndOfStreamTimeoutMs = 10000;
constexpr DWORD kStateTimeoutMs = 5000;
constexpr long kSourceBuffers = 4;

PlayResult failure(std::string reason) {
    PlayResult r;
    r.exitStatus = 1;
    r.error = std::move(reason);
    return r;
}

std::string hresultText(const char* what, HRESULT hr) {
    char text[96];
    std::snprintf(text, sizeof(text), "%s (0x%08lx)", what, static_cast<unsigned long>(hr));
    return text;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool readFile(const std::wstring& path, std::vector<std::byte>& out, std::string& reason) {
    std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path.c_str(), L"rb"));
    if (!file) {
        reason = "cannot open the file";
        return false;
    }
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        reason = "cannot read the file";
        return false;
    }
    const long long size = _ftelli64(file.get());
    if (size < 0 || static_cast<unsigned long long>(size) > kMaxPacketFileSize) {
        reason = "the file is larger than a packets file may be";
        return false;
    }
    std::rewind(file.get());
    out.resize(static_cast<std::size_t>(size));
    if (!out.empty() && std::fread(out.data(), 1, out.size(), file.get()) != out.size()) {
        reason = "cannot read the file";
        return false;
    }
    return true;
}

// The samples the demultiplexer would deliver for the packets: each with the default frame size behind it,
// timed from its time range, with its entry number as media times. A packet that does not begin with "["
// ends the stream.
std::vector<ScriptItem> subtitleScript(const PacketList& packets, long& largest) {
    std::vector<ScriptItem> script;
    largest = 1;
    for (std::size_t n = 0; n < packets.size(); ++n) {
        std::vector<std::byte> buffer(packets[n].size() + kSubtitleTrailerSize);
        SubtitleStepInput input;
        input.packet = packets[n];
        input.entry = static_cast<std::int64_t>(n);
        const SubtitleStep step = prepareSubtitleSample(input, buffer);
        if (step.outcome != SubtitleStep::Outcome::Deliver) break;
        const auto* data = reinterpret_cast<const BYTE*>(buffer.data());
        ScriptItem item = ScriptItem::Sample(std::vector<BYTE>(data, data + step.sample.length), step.sample.start,
                                             step.sample.end);
        item.mediaStart = step.sample.mediaStart;
        item.mediaStop = step.sample.mediaEnd;
        item.discontinuity = n == 0;
        largest = std::max(largest, static_cast<long>(step.sample.length));
        script.push_back(std::move(item));
    }
    script.push_back(ScriptItem::EndOfStream());
    return script;
}

HRESULT connect(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to) {
    ComPtr<IPin> out = pinByDirection(from, PINDIR_OUTPUT);
    ComPtr<IPin> in = pinByDirection(to, PINDIR_INPUT);
    if (!out || !in) return E_FAIL;
    return graph->ConnectDirect(out.get(), in.get(), nullptr);
}

// Stops the graph however playing ends, so that no filter is left running when the graph goes.
struct GraphStopper {
    ComPtr<IMediaControl> control;
    ~GraphStopper() {
        if (control) control->Stop();
    }
};

}  // namespace

PlayResult play(const PlayerOptions& options) {
    std::vector<std::byte> file;
    std::string reason;
    if (!readFile(options.packetsFile, file, reason)) return failure(reason);
    const auto parsed = parsePacketFile(file);
    if (const auto* error = std::get_if<PacketFileError>(&parsed))
        return failure("at byte " + std::to_string(error->offset) + ": " + error->reason);
    long largest = 1;
    const std::vector<ScriptItem> script = subtitleScript(std::get<PacketList>(parsed), largest);

    ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
    if (FAILED(hr)) return failure(hresultText("no filter graph", hr));
    GraphStopper stopper;
    if (FAILED(hr = graph.as(stopper.control))) return failure(hresultText("no graph control", hr));

    doubles::PushSourceOptions sourceOptions;
    sourceOptions.types = {doubles::VideoType(MEDIASUBTYPE_VQRE)};
    sourceOptions.buffers = kSourceBuffers;
    sourceOptions.bufferSize = largest;
    CPushSource* source = nullptr;
    ComPtr<IBaseFilter> sourceFilter = CPushSource::Create(std::move(sourceOptions), &source);
    CRecordingRenderer* renderer = nullptr;
    ComPtr<IBaseFilter> rendererFilter = CRecordingRenderer::Create({}, &renderer);
    if (!sourceFilter || !rendererFilter) return failure("out of memory");
    if (FAILED(hr = graph->AddFilter(sourceFilter.get(), L"Packets")))
        return failure(hresultText("cannot add the source", hr));

    ComPtr<IBaseFilter> decoderFilter;
    if (options.subtitleDecoder) {
        hr = S_OK;
        CUnknown* created = CVexoSubtitleDecoder::CreateInstance(nullptr, &hr);
        if (!created || FAILED(hr)) return failure(hresultText("cannot create the subtitle decoder", hr));
        // The object's own unknown holds it from here, whatever happens next.
        const ComPtr<IUnknown> decoder(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(created)));
        if (FAILED(hr = decoder.as(decoderFilter)))
            return failure(hresultText("cannot create the subtitle decoder", hr));
        if (FAILED(hr = graph->AddFilter(decoderFilter.get(), kSubtitleDecoderName)))
            return failure(hresultText("cannot add the subtitle decoder", hr));
    }
    if (FAILED(hr = graph->AddFilter(rendererFilter.get(), L"subtitle")))
        return failure(hresultText("cannot add the renderer", hr));

    if (decoderFilter) {
        if (FAILED(hr = connect(graph.get(), sourceFilter.get(), decoderFilter.get())))
            return failure(hresultText("the subtitle decoder refused the packets", hr));
        if (FAILED(hr = connect(graph.get(), decoderFilter.get(), rendererFilter.get())))
            return failure(hresultText("the renderer refused the subtitle decoder's output", hr));
    } else if (FAILED(hr = connect(graph.get(), sourceFilter.get(), rendererFilter.get()))) {
        return failure(hresultText("the renderer refused the packets", hr));
    }

    if (FAILED(hr = stopper.control->Run())) return failure(hresultText("the graph does not run", hr));
    OAFilterState state = State_Stopped;
    stopper.control->GetState(kStateTimeoutMs, &state);
    source->Play(script);
    // Everything up to the end of the stream, which each renderer logs last.
    if (!renderer->WaitForEvents(script.size(), kEndOfStreamTimeoutMs))
        return failure("the renderer did not see the end of the stream");
    stopper.control->Stop();

    PlayResult result;
    for (const doubles::RecordedEvent& e : renderer->Events()) result.lines.push_back(eventLine("subtitle", e));
    return result;
}

}  // namespace vexo::play
