// Files for the demultiplexer's tests, written with the segment writer, and Wine's filter graph around
// the filter: Wine's asynchronous file source, the demultiplexer created directly, and one recording
// renderer per output pin. The video renderer reports a class id the "Video" pin accepts; the subtitle
// renderer stands in for the subtitle decoder's input and, like it, does not pass seeking upstream.
#pragma once

#include "RecordingRenderer.h"
#include "TestTypes.h"
#include "authoring/FileWriter.h"
#include "authoring/SegmentWriter.h"
#include "authoring/SubpictureEncoder.h"
#include "demux/CDemuxInputPin.h"
#include "demux/CDemuxOutputPin.h"
#include "demux/CVexoWowDemux.h"
#include "demux/GraphUtility.h"
#include "platform/VexoGuids.h"
#include "support/ComPtr.h"
#include "support/Console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vexo::test {

using doubles::CRecordingRenderer;
using doubles::RecordedEvent;

// 25 frames per second.
inline constexpr std::int64_t kFrameDuration = 400000;

enum class AudioKind { Mpeg, Pcm };

// What a test file holds. Video chunk n carries its entry number in its first two bytes.
struct FilePlan {
    std::uint32_t frames = 30;
    std::uint32_t keyInterval = 10;
    std::vector<AudioKind> audio = {AudioKind::Mpeg};
    // Video frame before which each subtitle packet is placed.
    std::vector<std::uint32_t> subtitleFrames;
    // Bytes of video chunk n (defaults to 64); lets a test make one chunk too long for a buffer.
    std::function<std::size_t(std::uint32_t)> videoChunkSize;
    // Name texts of the audio streams, then of the subtitle stream, in stream order; none past the end.
    std::vector<std::string> names;
};

inline constexpr std::uint32_t kMpegChunkBytes = 96;
inline constexpr std::uint32_t kPcmChunkBytes = 17640;  // 0.1 s of 16-bit stereo at 44100 Hz
inline constexpr std::int64_t kMpegBlock = 240000;      // 1152 samples at 48000 Hz
inline constexpr std::int64_t kPcmChunkDuration = 1000000;

inline WaveFormatEx MpegFormat() {
    WaveFormatEx f;
    f.formatTag = 0x0055;
    f.channels = 2;
    f.samplesPerSec = 48000;
    f.avgBytesPerSec = 16000;
    f.blockAlign = 1152;
    return f;
}

inline std::vector<std::byte> SubtitlePacketAt(std::uint32_t frame) {
    SubpictureHeader fields;
    const std::int64_t start = static_cast<std::int64_t>(frame) * kFrameDuration;
    fields.setTimeRange(formatTimeRange(TimeRange{start, start + 10000000}));
    fields.left = 10;
    fields.top = 400;
    fields.right = 14;
    fields.bottom = 402;
    return encodeSubtitlePacket(fields, SubpictureBitmap(4, 2, 1));
}

inline std::vector<std::byte> VideoChunk(std::uint32_t entry, std::size_t size) {
    std::vector<std::byte> data(size, std::byte{0x5A});
    if (size > 0) data[0] = static_cast<std::byte>(entry & 0xFF);
    if (size > 1) data[1] = static_cast<std::byte>(entry >> 8);
    return data;
}

// One segment: video, then the audio streams in plan order, then one subtitle stream if any packet.
inline SegmentWriter PlanSegment(const FilePlan& plan) {
    SegmentWriter s;
    s.addStream(videoStream(FourCC("VEXO"), 720, 480));
    std::size_t named = 0;
    const auto withName = [&](StreamDescription stream) {
        if (named < plan.names.size()) stream.name = plan.names[named];
        ++named;
        return stream;
    };
    for (AudioKind kind : plan.audio)
        s.addStream(withName(audioStream(kind == AudioKind::Mpeg ? MpegFormat() : pcmFormat(2, 44100))));
    const bool subtitles = !plan.subtitleFrames.empty();
    const unsigned subtitleNumber = static_cast<unsigned>(1 + plan.audio.size());
    if (subtitles) s.addStream(withName(subtitleStream(720, 576)));

    std::vector<std::int64_t> audioTime(plan.audio.size(), 0);
    std::size_t nextSubtitle = 0;
    for (std::uint32_t n = 0; n < plan.frames; ++n) {
        while (nextSubtitle < plan.subtitleFrames.size() && plan.subtitleFrames[nextSubtitle] <= n)
            s.addMediaChunk(subtitleNumber, ChunkType::Subtitle, SubtitlePacketAt(plan.subtitleFrames[nextSubtitle++]));
        const std::size_t size = plan.videoChunkSize ? plan.videoChunkSize(n) : 64;
        s.addMediaChunk(0, ChunkType::CompressedVideo, VideoChunk(n, size), n % plan.keyInterval == 0);
        const std::int64_t videoEnd = static_cast<std::int64_t>(n + 1) * kFrameDuration;
        for (std::size_t a = 0; a < plan.audio.size(); ++a) {
            const bool mpeg = plan.audio[a] == AudioKind::Mpeg;
            while (audioTime[a] < videoEnd) {
                const std::vector<std::byte> chunk(mpeg ? kMpegChunkBytes : kPcmChunkBytes,
                                                   static_cast<std::byte>(0x10 + a));
                s.addMediaChunk(static_cast<unsigned>(1 + a), ChunkType::Audio, chunk);
                audioTime[a] += mpeg ? kMpegBlock : kPcmChunkDuration;
            }
        }
    }
    return s;
}

// A menu file's second segment: one video frame and the menu list chunk.
inline SegmentWriter MenuListSegment(const std::vector<std::byte>& chunk) {
    SegmentWriter s;
    s.addStream(videoStream(FourCC("VEXO"), 720, 480));
    s.addMediaChunk(0, ChunkType::CompressedVideo, VideoChunk(0, 64));
    s.addTopLevelList(FourCC("VMNU"), chunk);
    return s;
}

inline std::string WriteFile(const std::string& name, const FilePlan& plan) {
    FileWriter file;
    file.addSegment(PlanSegment(plan));
    const std::string path = "demux_" + name + ".avi";
    if (!file.writeTo(path)) ADD_FAILURE() << "cannot write " << path;
    return path;
}

class ComTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }

    // The seeks' announcements on the standard output, kept out of the test's own output.
    CapturingConsoleSink console;
    ScopedConsoleSink consoleScope{&console};
};

// The demultiplexer held through its IBaseFilter, with its class for direct calls.
struct Demux {
    ComPtr<IBaseFilter> filter;
    CVexoWowDemux* object = nullptr;

    static Demux Make() {
        Demux d;
        HRESULT hr = S_OK;
        CUnknown* unknown = CVexoWowDemux::CreateInstance(nullptr, &hr);
        if (!unknown || FAILED(hr)) return d;
        const ComPtr<IUnknown> own(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(unknown)));
        if (FAILED(own.as(d.filter))) return d;
        d.object = static_cast<CVexoWowDemux*>(unknown);
        return d;
    }
};

inline std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Waits until check() holds (state of the filter that no renderer event announces), or the time runs out.
inline bool WaitUntil(const std::function<bool()>& check, DWORD timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!check()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits until the renderer's log satisfies done, or the time runs out.
inline bool WaitFor(CRecordingRenderer* renderer, const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                    DWORD timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::vector<RecordedEvent> events = renderer->Events();
        if (done(events)) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        renderer->WaitForEvents(events.size() + 1, static_cast<DWORD>(left));
    }
}

inline std::size_t CountOf(const std::vector<RecordedEvent>& events, RecordedEvent::Kind kind) {
    std::size_t n = 0;
    for (const RecordedEvent& e : events) n += e.kind == kind;
    return n;
}

inline std::vector<RecordedEvent> SamplesOf(const std::vector<RecordedEvent>& events) {
    std::vector<RecordedEvent> samples;
    for (const RecordedEvent& e : events)
        if (e.kind == RecordedEvent::Kind::Sample) samples.push_back(e);
    return samples;
}

inline bool HasEndOfStream(const std::vector<RecordedEvent>& events) {
    return CountOf(events, RecordedEvent::Kind::EndOfStream) > 0;
}

// The entry number a video sample carries in its first two bytes.
inline int EntryOf(const RecordedEvent& e) {
    if (e.bytes.size() < 2) return -1;
    return e.bytes[0] | (e.bytes[1] << 8);
}

// Wine's graph: the file source, the demultiplexer, and renderers on the pins the test connects.
class DemuxGraph : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        objectsAtStart = CBaseObject::ObjectsActive();
    }

    // Loads the file into the source and connects it to the demultiplexer; the connection's result.
    // beforeConnect: the player's settings, made on the new filter before its input connects.
    HRESULT Open(const std::string& path, bool acceptPlain = false,
                 const std::function<void(CVexoWowDemux&)>& beforeConnect = nullptr) {
        HRESULT hr =
            CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
        if (FAILED(hr)) return hr;
        graph.as(control);
        graph.as(seeking);
        hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, source.putVoid());
        if (FAILED(hr)) return hr;
        ComPtr<IFileSourceFilter> file;
        hr = source.as(file);
        if (FAILED(hr)) return hr;
        hr = file->Load(Wide(path).c_str(), nullptr);
        if (FAILED(hr)) return hr;
        demux = Demux::Make();
        if (!demux.filter) return E_FAIL;
        demux.object->SetAcceptPlainFiles(acceptPlain);
        if (beforeConnect) beforeConnect(*demux.object);
        hr = graph->AddFilter(source.get(), L"source");
        if (FAILED(hr)) return hr;
        hr = graph->AddFilter(demux.filter.get(), L"demux");
        if (FAILED(hr)) return hr;
        return graph->ConnectDirect(pinByDirection(source.get(), PINDIR_OUTPUT).get(),
                                    pinByNumber(demux.filter.get(), 0).get(), nullptr);
    }

    // A recording renderer on every output pin (the subtitle one not passing seeking).
    void ConnectRenderers() {
        for (int n = 1; n < demux.object->GetPinCount(); ++n) {
            CDemuxOutputPin* pin = demux.object->OutputPin(n);
            ASSERT_NE(nullptr, pin);
            CRecordingRenderer* renderer = nullptr;
            ComPtr<IBaseFilter> filter = CRecordingRenderer::Create({}, &renderer);
            ASSERT_TRUE(filter);
            if (pin->Kind() == StreamKind::Video) renderer->SetClassID(CLSID_VexoVideoDecoder);
            if (pin->Kind() == StreamKind::Subtitle) renderer->SetPassesSeeking(false);
            const std::wstring name = pin->Name();
            ASSERT_EQ(S_OK, graph->AddFilter(filter.get(), name.c_str()));
            ASSERT_EQ(S_OK, graph->ConnectDirect(static_cast<IPin*>(pin),
                                                 pinByDirection(filter.get(), PINDIR_INPUT).get(), nullptr));
            renderers.push_back(filter);
            if (pin->Kind() == StreamKind::Video) video = renderer;
            if (pin->Kind() == StreamKind::Audio) audio = renderer;
            if (pin->Kind() == StreamKind::Subtitle) subtitle = renderer;
        }
    }

    void OpenAndConnect(const std::string& path, bool acceptPlain = false) {
        ASSERT_EQ(S_OK, Open(path, acceptPlain));
        ConnectRenderers();
    }

    HRESULT SeekTo(LONGLONG position) {
        return seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }

    void TearDown() override {
        if (control) control->Stop();
        control.reset();
        seeking.reset();
        graph.reset();
        renderers.clear();
        source.reset();
        demux = {};
        // A graph call of the filter's main thread holds the filter on a thread of its own until it
        // returns, so the filter and the graph may go a moment after the test let go. What is left after that is this
        // test's leak, not the next test's.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (CBaseObject::ObjectsActive() > objectsAtStart && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(objectsAtStart, CBaseObject::ObjectsActive()) << "objects the test made are still alive";
        ComTest::TearDown();
    }

    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IBaseFilter> source;
    Demux demux;
    std::vector<ComPtr<IBaseFilter>> renderers;
    CRecordingRenderer* video = nullptr;
    CRecordingRenderer* audio = nullptr;
    CRecordingRenderer* subtitle = nullptr;
    LONG objectsAtStart = 0;
};

}  // namespace vexo::test
