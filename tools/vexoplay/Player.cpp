/*
 * Plays a packets file through a small filter graph and returns what the renderer received as text
 * lines. The file is read and parsed into views, which become timed samples before any graph
 * exists, because the largest sample sets the source's buffer size. The source is then joined to
 * the renderer, directly or through the subtitle decoder, and the graph is run. Samples are pushed
 * on the calling thread; the renderer's recorded events are read once the end of the stream has
 * arrived and the graph is stopped.
 */
#include "Player.h"

#include "EventLine.h"
#include "OpenFailure.h"
#include "PacketFile.h"
#include "PacketSource.h"
#include "PlayerRenderers.h"
#include "demux/GraphUtility.h"
#include "subtitle/CVexoSubtitleDecoder.h"
#include "subtitle/SubtitlePacket.h"
#include "support/ComPtr.h"

#include <cstdio>
#include <memory>
#include <variant>

namespace vexo::play {

namespace {

// How long the renderers may take to see the end of the stream once everything was pushed.
constexpr DWORD kEndOfStreamTimeoutMs = 10000;
constexpr DWORD kStateTimeoutMs = 5000;

// The early returns in play go through here. Lines are added only after a complete run, so a
// failed one reports a reason and no partial listing.
PlayResult failure(std::string reason) {
    PlayResult r;
    r.exitStatus = 1;
    r.error = std::move(reason);
    return r;
}

// Appends the code in hexadecimal: "no filter graph" with E_FAIL gives "no filter graph
// (0x80004005)". Text beyond 95 characters is cut.
std::string hresultText(const char* what, HRESULT hr) {
    char text[96];
    std::snprintf(text, sizeof(text), "%s (0x%08lx)", what, static_cast<unsigned long>(hr));
    return text;
}

// unique_ptr skips its deleter for a null pointer, so fclose is never reached when the open
// failed.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool readFile(const std::wstring& path, std::vector<std::byte>& out, std::string& reason) {
    std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path.c_str(), L"rb"));
    if (!file) {
        reason = openFailure(path);
        return false;
    }
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        reason = "cannot read the file";
        return false;
    }
    const long long size = _ftelli64(file.get());
    // Checked before the buffer is allocated. The limit is inclusive: 64u << 20 is 67108864 bytes,
    // and a file of exactly that size is still read.
    if (size < 0 || static_cast<unsigned long long>(size) > kMaxPacketFileSize) {
        reason = "the file is larger than a packets file may be";
        return false;
    }
    std::rewind(file.get());
    out.resize(static_cast<std::size_t>(size));
    // An empty file skips the read and succeeds with no bytes; judging its content is left to
    // parsePacketFile.
    if (!out.empty() && std::fread(out.data(), 1, out.size(), file.get()) != out.size()) {
        reason = "cannot read the file";
        return false;
    }
    return true;
}

// The samples the demultiplexer would deliver for the packets: each with the default frame size behind it,
// timed from its time range, with its entry number as media times. A packet that does not begin with "["
// ends the stream.
std::vector<PacketSample> subtitleSamples(const PacketList& packets, long& largest) {
    std::vector<PacketSample> samples;
    // Starts at 1 rather than 0 so that the source never asks its allocator for zero-sized
    // buffers, even when there are no samples.
    largest = 1;
    for (std::size_t n = 0; n < packets.size(); ++n) {
        // A copy with room for the trailer, since the packet itself is a read-only view into the
        // file.
        std::vector<std::byte> buffer(packets[n].size() + kSubtitleTrailerSize);
        SubtitleStepInput input;
        input.packet = packets[n];
        input.entry = static_cast<std::int64_t>(n);
        const SubtitleStep step = prepareSubtitleSample(input, buffer);
        // Any outcome other than Deliver drops this packet and all later ones; the samples
        // gathered so far are still played.
        if (step.outcome != SubtitleStep::Outcome::Deliver) break;
        const auto* data = reinterpret_cast<const BYTE*>(buffer.data());
        PacketSample sample;
        // Takes the length the step reports, which need not be the whole buffer.
        sample.bytes.assign(data, data + step.sample.length);
        sample.start = step.sample.start;
        sample.stop = step.sample.end;
        sample.mediaStart = step.sample.mediaStart;
        sample.mediaStop = step.sample.mediaEnd;
        // Only the first sample starts a new run; the others continue it.
        sample.discontinuity = n == 0;
        largest = std::max(largest, static_cast<long>(step.sample.length));
        samples.push_back(std::move(sample));
    }
    return samples;
}

// The packets' type: coded subtitle packets, as the demultiplexer's "Subtitle" pin offers them.
CMediaType packetType() {
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_VQRE);
    mt.SetFormatType(&FORMAT_None);
    mt.SetSampleSize(1);
    return mt;
}

// ConnectDirect puts no other filter in between, so the graph holds just the filters added by
// play. The null type leaves the two pins to agree on one themselves.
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
    // Must outlive the parsed list, whose entries are views into it. The samples copy their bytes
    // and no longer depend on it.
    std::vector<std::byte> file;
    std::string reason;
    if (!readFile(options.packetsFile, file, reason)) return failure(reason);
    const auto parsed = parsePacketFile(file);
    if (const auto* error = std::get_if<PacketFileError>(&parsed))
        return failure("at byte " + std::to_string(error->offset) + ": " + error->reason);
    long largest = 1;
    const std::vector<PacketSample> samples = subtitleSamples(std::get<PacketList>(parsed), largest);

    ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
    if (FAILED(hr)) return failure(hresultText("no filter graph", hr));
    // Declared after graph and so destroyed before it: on an early return the graph is stopped
    // while it still exists. The filter pointers declared further down go first, but the graph
    // keeps its own references to the filters it was given.
    GraphStopper stopper;
    if (FAILED(hr = graph.as(stopper.control))) return failure(hresultText("no graph control", hr));

    // source and renderer are plain pointers into objects that sourceFilter and rendererFilter
    // keep alive until play returns.
    CPacketSource* source = nullptr;
    ComPtr<IBaseFilter> sourceFilter = CPacketSource::Create(packetType(), largest, &source);
    CRecordingRenderer* renderer = nullptr;
    ComPtr<IBaseFilter> rendererFilter = CreateSubtitleRenderer(&renderer);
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
        // The queried interface holds its own reference, so the filter survives the end of this
        // block, where decoder is released.
        if (FAILED(hr = decoder.as(decoderFilter)))
            return failure(hresultText("cannot create the subtitle decoder", hr));
        if (FAILED(hr = graph->AddFilter(decoderFilter.get(), kSubtitleDecoderName)))
            return failure(hresultText("cannot add the subtitle decoder", hr));
    }
    if (FAILED(hr = graph->AddFilter(rendererFilter.get(), L"subtitle")))
        return failure(hresultText("cannot add the renderer", hr));

    // Connected from the source downwards, since a transform filter can generally offer an output
    // type only once its input type is settled.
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
    // Run may return before the filters have finished changing state, so this waits up to 5000 ms
    // for the transition before the first sample is pushed.
    stopper.control->GetState(kStateTimeoutMs, &state);
    // Returns after the last sample and the end of the stream have been handed downstream. The
    // wait that follows counts one event per sample plus one: three samples need four events, an
    // empty list needs one.
    if (FAILED(hr = source->Play(samples))) return failure(hresultText("the packets could not be delivered", hr));
    // Everything up to the end of the stream, which each renderer logs last.
    if (!renderer->WaitForEvents(samples.size() + 1, kEndOfStreamTimeoutMs))
        return failure("the renderer did not see the end of the stream");
    // Stopped before the events are read, so nothing is still being delivered while the list is
    // walked. The stopper's later Stop then finds the graph already stopped.
    stopper.control->Stop();

    PlayResult result;
    for (const RecordedEvent& e : renderer->Events()) result.lines.push_back(eventLine("subtitle", e));
    return result;
}

}  // namespace vexo::play
