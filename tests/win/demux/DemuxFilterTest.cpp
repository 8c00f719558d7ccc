// The demultiplexer's object, pins, media types and delivery, in Wine's filter graph.
#include "DemuxFixture.h"

#include "container/Records.h"
#include "container/SegmentHeader.h"
#include "container/Trace.h"

#include <algorithm>
#include <cstring>

namespace vexo::test {
namespace {

// --- Connection and pins --------------------------------------------------------------------------------

class DemuxConnection : public DemuxGraph {};

// Plain files, with at most one audio stream and no subtitles, connect only when the filter was
// told to accept them; a second audio stream or a subtitle stream is enough by itself. A refused
// file leaves the input pin alone, so the pin count drops to one. Two audio streams still share a
// single "Audio" pin.
TEST_F(DemuxConnection, PlainFilesAreLeftToOtherSplittersUnlessAccepted) {
    struct Case {
        const char* name;
        FilePlan plan;
        bool acceptPlain;
        bool connects;
        std::vector<std::wstring> pins;
    };
    FilePlan plain;
    FilePlan twoAudio;
    twoAudio.audio = {AudioKind::Mpeg, AudioKind::Pcm};
    FilePlan withSubtitles;
    withSubtitles.subtitleFrames = {12};
    FilePlan videoOnly;
    videoOnly.audio = {};
    const Case cases[] = {
        {"one audio stream", plain, false, false, {L"Stream"}},
        {"one audio stream, accepted", plain, true, true, {L"Stream", L"Video", L"Audio"}},
        {"video only, accepted", videoOnly, true, true, {L"Stream", L"Video"}},
        {"two audio streams", twoAudio, false, true, {L"Stream", L"Video", L"Audio"}},
        {"a subtitle stream", withSubtitles, false, true, {L"Stream", L"Video", L"Audio", L"Subtitle"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HRESULT hr = Open(WriteFile("plain", c.plan), c.acceptPlain);
        EXPECT_EQ(c.connects, SUCCEEDED(hr)) << std::hex << hr;
        // This has to stop the test on a mismatch, because the loop below indexes the expected
        // names by the filter's own pin count. One past the last pin must give null, not an error
        // or a repeated pin.
        ASSERT_EQ(static_cast<int>(c.pins.size()), demux.object->GetPinCount());
        for (int n = 0; n < demux.object->GetPinCount(); ++n) EXPECT_EQ(c.pins[n], demux.object->GetPin(n)->Name());
        EXPECT_EQ(nullptr, demux.object->GetPin(demux.object->GetPinCount()));
        EXPECT_EQ(c.connects, demux.object->GetPin(0)->IsConnected() != FALSE);
        // The fixture is torn down and set up by hand so that the next case starts with a new
        // graph and demultiplexer and TearDown's check for leftover objects runs per case. Ending
        // on SetUp keeps the calls paired, as the framework runs its own TearDown after the body.
        TearDown();
        SetUp();
    }
}

// The filter is made without a graph or a file, so what the input pin offers here cannot depend on
// a connection.
TEST_F(DemuxConnection, InputOffersTheFileStreamTypeOnly) {
    Demux d = Demux::Make();
    ASSERT_TRUE(d.filter);
    CBasePin* input = d.object->GetPin(0);
    CMediaType mt;
    ASSERT_EQ(S_OK, input->GetMediaType(0, &mt));
    EXPECT_EQ(MEDIATYPE_Stream, *mt.Type());
    EXPECT_EQ(MEDIASUBTYPE_Avi, *mt.Subtype());
    // An index past the end is answered differently here than on the output pins, which return
    // VFW_S_NO_MORE_ITEMS. The two failing calls must also leave the type from index 0 in place,
    // since the check after them passes it back to the pin.
    EXPECT_EQ(E_UNEXPECTED, input->GetMediaType(1, &mt));
    EXPECT_EQ(E_INVALIDARG, input->GetMediaType(-1, &mt));
    EXPECT_EQ(S_OK, input->CheckMediaType(&mt));
    // The major type matches and only the subtype differs, so the refusal shows that the subtype
    // is compared too.
    CMediaType other(&MEDIATYPE_Stream);
    other.SetSubtype(&MEDIASUBTYPE_WAVE);
    EXPECT_EQ(S_FALSE, input->CheckMediaType(&other));
}

TEST_F(DemuxConnection, SeekingIsAnsweredOnceThereIsAVideoPin) {
    FilePlan plan;
    plan.audio = {AudioKind::Mpeg, AudioKind::Mpeg};
    Demux early = Demux::Make();
    ASSERT_TRUE(early.filter);
    ComPtr<IMediaSeeking> none;
    EXPECT_EQ(E_NOINTERFACE, early.filter.as(none));
    EXPECT_FALSE(none);

    ASSERT_EQ(S_OK, Open(WriteFile("seekingqi", plan)));
    ComPtr<IMediaSeeking> first, second;
    ComPtr<IMediaPosition> position;
    ASSERT_EQ(S_OK, demux.filter.as(first));
    ASSERT_EQ(S_OK, demux.filter.as(second));
    ASSERT_EQ(S_OK, demux.filter.query(IID_IMediaPosition, position.putVoid()));
    EXPECT_EQ(first.get(), second.get());
    // Every pin hands out the filter's seeking object, whose identity is the filter's.
    ComPtr<IMediaSeeking> fromPin;
    ASSERT_EQ(S_OK,
              static_cast<IPin*>(demux.object->OutputPin(1))->QueryInterface(IID_IMediaSeeking, fromPin.putVoid()));
    EXPECT_EQ(first.get(), fromPin.get());
    ComPtr<IUnknown> a, b;
    first.as(a);
    demux.filter.as(b);
    EXPECT_EQ(a.get(), b.get());
}

TEST_F(DemuxConnection, ConnectingTheInputAgainIsRefusedWhileConnected) {
    FilePlan plan;
    plan.audio = {AudioKind::Mpeg, AudioKind::Mpeg};
    ASSERT_EQ(S_OK, Open(WriteFile("twice", plan)));
    CDemuxInputPin* input = demux.object->InputPin();
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED,
              input->Reader().Connect(pinByDirection(source.get(), PINDIR_OUTPUT).get(), nullptr));
}

TEST_F(DemuxConnection, AReconnectionOpensTheNewFileAndKeepsThePinsItHas) {
    FilePlan first;
    first.frames = 10;
    first.audio = {AudioKind::Mpeg, AudioKind::Mpeg};
    ASSERT_EQ(S_OK, Open(WriteFile("first", first)));
    ASSERT_EQ(3, demux.object->GetPinCount());
    CBasePin* const videoPin = demux.object->GetPin(1);
    CBasePin* const audioPin = demux.object->GetPin(2);

    ComPtr<IPin> input = pinByNumber(demux.filter.get(), 0);
    ASSERT_EQ(S_OK, graph->Disconnect(pinByDirection(source.get(), PINDIR_OUTPUT).get()));
    ASSERT_EQ(S_OK, graph->Disconnect(input.get()));
    ASSERT_EQ(S_OK, graph->RemoveFilter(source.get()));
    source.reset();

    FilePlan second;
    second.frames = 15;
    second.audio = {AudioKind::Pcm, AudioKind::Pcm};
    second.subtitleFrames = {12};
    ASSERT_EQ(S_OK,
              CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, source.putVoid()));
    ComPtr<IFileSourceFilter> file;
    ASSERT_EQ(S_OK, source.as(file));
    ASSERT_EQ(S_OK, file->Load(Wide(WriteFile("second", second)).c_str(), nullptr));
    ASSERT_EQ(S_OK, graph->AddFilter(source.get(), L"second source"));
    ASSERT_EQ(S_OK, graph->ConnectDirect(pinByDirection(source.get(), PINDIR_OUTPUT).get(), input.get(), nullptr));

    // The pins it had stay; the kind the new file adds is made.
    ASSERT_EQ(4, demux.object->GetPinCount());
    EXPECT_EQ(videoPin, demux.object->GetPin(1));
    EXPECT_EQ(audioPin, demux.object->GetPin(2));
    EXPECT_STREQ(L"Subtitle", demux.object->GetPin(3)->Name());
    ConnectRenderers();
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, HasEndOfStream));
    ASSERT_TRUE(WaitFor(audio, HasEndOfStream));
    EXPECT_EQ(15u, SamplesOf(video->Events()).size());
    const std::vector<RecordedEvent> audioSamples = SamplesOf(audio->Events());
    ASSERT_FALSE(audioSamples.empty());
    EXPECT_EQ(kPcmChunkDuration, audioSamples[0].stop.value_or(-1));
}

// --- Media types ----------------------------------------------------------------------------------------

TEST_F(DemuxConnection, EachPinOffersTheTypeOfItsKind) {
    // The PCM stream comes first, and the audio pin is expected to offer its format rather than
    // that of the MPEG stream behind it.
    FilePlan plan;
    plan.audio = {AudioKind::Pcm, AudioKind::Mpeg};
    plan.subtitleFrames = {12};
    ASSERT_EQ(S_OK, Open(WriteFile("types", plan)));
    ASSERT_EQ(4, demux.object->GetPinCount());

    CMediaType mt;
    CDemuxOutputPin* videoPin = demux.object->OutputPin(1);
    ASSERT_EQ(S_OK, videoPin->GetMediaType(0, &mt));
    EXPECT_EQ(MEDIATYPE_Video, *mt.Type());
    // Whatever the stream's compression ("VEXO" here), the subtype is "vexo".
    EXPECT_EQ(MEDIASUBTYPE_vexo, *mt.Subtype());
    EXPECT_EQ(FORMAT_VideoInfo, *mt.FormatType());
    EXPECT_FALSE(mt.IsFixedSize());
    EXPECT_TRUE(mt.IsTemporalCompressed());
    // 88 bytes is a bare VIDEOINFOHEADER: 48 bytes of rectangles, rates and frame time, then a
    // 40-byte BITMAPINFOHEADER, with no palette or extra data behind it.
    ASSERT_EQ(88u, mt.FormatLength());
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
    EXPECT_EQ(kFrameDuration, vih->AvgTimePerFrame);
    EXPECT_EQ(720, vih->bmiHeader.biWidth);
    EXPECT_EQ(480, vih->bmiHeader.biHeight);
    // The bitmap header keeps the file's own upper-case code, although the subtype above is the
    // lower-case one.
    EXPECT_EQ(FourCC("VEXO").toU32LE(), vih->bmiHeader.biCompression);

    CDemuxOutputPin* audioPin = demux.object->OutputPin(2);
    ASSERT_EQ(S_OK, audioPin->GetMediaType(0, &mt));
    EXPECT_EQ(MEDIATYPE_Audio, *mt.Type());
    EXPECT_EQ(MEDIASUBTYPE_PCM, *mt.Subtype());
    EXPECT_EQ(FORMAT_WaveFormatEx, *mt.FormatType());
    EXPECT_TRUE(mt.IsFixedSize());
    // One sample is a stereo pair of 16-bit values, 2 × 2 = 4 bytes. The 18 bytes of format are a
    // WAVEFORMATEX with nothing appended.
    EXPECT_EQ(4u, mt.GetSampleSize());
    ASSERT_EQ(18u, mt.FormatLength());
    EXPECT_EQ(44100u, reinterpret_cast<const WAVEFORMATEX*>(mt.Format())->nSamplesPerSec);

    CDemuxOutputPin* subtitlePin = demux.object->OutputPin(3);
    ASSERT_EQ(S_OK, subtitlePin->GetMediaType(0, &mt));
    EXPECT_EQ(MEDIATYPE_Video, *mt.Type());
    EXPECT_EQ(MEDIASUBTYPE_VQRE, *mt.Subtype());
    EXPECT_TRUE(mt.IsFixedSize());
    EXPECT_EQ(172864u, mt.GetSampleSize());
    ASSERT_EQ(88u, mt.FormatLength());
    const BITMAPINFOHEADER& bmi = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format())->bmiHeader;
    EXPECT_EQ(720, bmi.biWidth);
    EXPECT_EQ(576, bmi.biHeight);
    EXPECT_EQ(4, bmi.biBitCount);
    EXPECT_EQ(MEDIASUBTYPE_VQRE.Data1, bmi.biCompression);
    // The image size follows from the header: 720 × 576 pixels at 4 bits are 207360 bytes. The
    // media type's sample size above is a different number, so neither can be derived from the
    // other.
    EXPECT_EQ(207360u, bmi.biSizeImage);

    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(VFW_S_NO_MORE_ITEMS, demux.object->OutputPin(n)->GetMediaType(1, &mt));
        EXPECT_EQ(E_INVALIDARG, demux.object->OutputPin(n)->GetMediaType(-1, &mt));
    }
}

TEST_F(DemuxConnection, PinsRefuseTheWrongDownstreamFilters) {
    FilePlan plan;
    plan.audio = {AudioKind::Mpeg, AudioKind::Mpeg};
    ASSERT_EQ(S_OK, Open(WriteFile("refuse", plan)));
    struct Case {
        const char* name;
        int pin;
        const WCHAR* filterName;
        GUID clsid;
        bool connects;
    };
    const Case cases[] = {
        {"video to an accepted decoder", 1, L"decoder", CLSID_VexoVideoDecoder, true},
        {"video to the other accepted decoder", 1, L"decoder", CLSID_VexoVideoDecoderVexo, true},
        {"video to any other filter", 1, L"decoder", doubles::kClsidRecordingRenderer, false},
        {"audio to the refused name", 2, kRefusedFilterName, doubles::kClsidRecordingRenderer, false},
        {"audio to the name with a blank behind", 2, L"Moonlight Odio Dekoda ", doubles::kClsidRecordingRenderer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingRenderer* renderer = nullptr;
        ComPtr<IBaseFilter> filter = CRecordingRenderer::Create({}, &renderer);
        ASSERT_TRUE(filter);
        renderer->SetClassID(c.clsid);
        ASSERT_EQ(S_OK, graph->AddFilter(filter.get(), c.filterName));
        IPin* pin = demux.object->OutputPin(c.pin);
        const HRESULT hr = graph->ConnectDirect(pin, pinByDirection(filter.get(), PINDIR_INPUT).get(), nullptr);
        EXPECT_EQ(c.connects, SUCCEEDED(hr)) << std::hex << hr;
        if (SUCCEEDED(hr)) graph->Disconnect(pin);
        graph->RemoveFilter(filter.get());
    }
}

// --- Delivery -------------------------------------------------------------------------------------------

class DemuxDeliveryTest : public DemuxGraph {};

TEST_F(DemuxDeliveryTest, VideoIsTimedByCountingFromZeroWithItsKeyFrames) {
    FilePlan plan;
    plan.frames = 25;
    plan.audio = {};
    OpenAndConnect(WriteFile("video", plan), true);
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, HasEndOfStream));
    const std::vector<RecordedEvent> events = video->Events();
    const std::vector<RecordedEvent> samples = SamplesOf(events);
    ASSERT_EQ(25u, samples.size());
    for (std::size_t n = 0; n < samples.size(); ++n) {
        SCOPED_TRACE(n);
        const RecordedEvent& s = samples[n];
        // The entry number comes from the chunk's own bytes, so a lost, doubled or swapped chunk
        // shows even where the time stamps look right.
        EXPECT_EQ(static_cast<int>(n), EntryOf(s));
        // Times count in units of 100 ns from the chunk number: chunk 3 runs from 1200000 to
        // 1600000, and its media time from 3 to 4. The fallback of -1 makes a sample without a
        // time fail.
        EXPECT_EQ(static_cast<REFERENCE_TIME>(n) * kFrameDuration, s.start.value_or(-1));
        EXPECT_EQ(static_cast<REFERENCE_TIME>(n + 1) * kFrameDuration, s.stop.value_or(-1));
        EXPECT_EQ(static_cast<LONGLONG>(n), s.mediaStart.value_or(-1));
        EXPECT_EQ(static_cast<LONGLONG>(n + 1), s.mediaStop.value_or(-1));
        // The plan marks every tenth chunk as a key frame, so samples 0, 10 and 20 are sync
        // points. A discontinuity is reported for the first sample only.
        EXPECT_EQ(n % 10 == 0, s.sync);
        EXPECT_EQ(n == 0, s.discontinuity);
        EXPECT_FALSE(s.preroll);
        // The first sample carries the pin's type.
        EXPECT_EQ(n == 0, s.mediaType.has_value());
    }
    EXPECT_EQ(1u, CountOf(events, RecordedEvent::Kind::EndOfStream));
    // The end of stream follows every sample. Run's new segment may come after it: with a renderer that
    // does not hold samples while paused, the whole title can be delivered before the graph runs.
    const auto last = std::find_if(events.rbegin(), events.rend(),
                                   [](const RecordedEvent& e) { return e.kind != RecordedEvent::Kind::NewSegment; });
    ASSERT_NE(events.rend(), last);
    EXPECT_EQ(RecordedEvent::Kind::EndOfStream, last->kind);
}

// An MPEG chunk lasts one block, 1152 samples at 48000 Hz or 240000 units. A PCM chunk lasts by
// its bytes: 17640 at 176400 per second are 0.1 s, or 1000000 units. Only the MPEG samples are
// marked as sync points.
TEST_F(DemuxDeliveryTest, AudioIsTimedByBlocksOrByBytes) {
    struct Case {
        const char* name;
        AudioKind kind;
        std::int64_t duration;
        bool sync;
    };
    const Case cases[] = {
        {"MPEG, one frame per chunk", AudioKind::Mpeg, kMpegBlock, true},
        {"PCM", AudioKind::Pcm, kPcmChunkDuration, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilePlan plan;
        plan.frames = 20;
        // Two streams of the same kind let the file connect without accepting plain files, and the
        // expected times hold whichever of them is delivered.
        plan.audio = {c.kind, c.kind};
        OpenAndConnect(WriteFile("audio", plan));
        ASSERT_EQ(S_OK, control->Run());
        ASSERT_TRUE(WaitFor(audio, HasEndOfStream));
        const std::vector<RecordedEvent> samples = SamplesOf(audio->Events());
        // Twenty frames are 0.8 s, which takes 8 PCM chunks or 34 MPEG chunks per stream, so three
        // samples are there for both kinds.
        ASSERT_GE(samples.size(), 3u);
        for (std::size_t n = 0; n < 3; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(static_cast<REFERENCE_TIME>(n) * c.duration, samples[n].start.value_or(-1));
            EXPECT_EQ(static_cast<REFERENCE_TIME>(n + 1) * c.duration, samples[n].stop.value_or(-1));
            EXPECT_EQ(n == 0, samples[n].discontinuity);
            EXPECT_EQ(c.sync, samples[n].sync);
        }
        EXPECT_TRUE(samples[0].mediaType.has_value());
        TearDown();
        SetUp();
    }
}

TEST_F(DemuxDeliveryTest, NoSubtitleIsReadBeforeElevenVideoSamples) {
    FilePlan plan;
    plan.frames = 30;
    plan.audio = {};
    plan.subtitleFrames = {0};
    OpenAndConnect(WriteFile("subtitlegate", plan));
    demux.object->Host().subtitleOn();
    // Ten video samples take the reader's ten buffers while the renderer holds the first.
    video->CloseGate();
    ASSERT_EQ(S_OK, control->Run());
    DemuxState& state = demux.object->State();
    ASSERT_TRUE(WaitUntil([&] { return state.videoFrameCounter.load() == 10; }));
    EXPECT_EQ(0u, state.subtitleSampleCounter.load());
    video->OpenGate();
    ASSERT_TRUE(WaitFor(subtitle, [](const auto& events) { return !SamplesOf(events).empty(); }));
    EXPECT_GE(state.videoFrameCounter.load(), 11u);

    const RecordedEvent s = SamplesOf(subtitle->Events()).front();
    const std::vector<std::byte> packet = SubtitlePacketAt(0);
    ASSERT_EQ(packet.size() + 8, s.bytes.size());
    EXPECT_EQ(0, std::memcmp(packet.data(), s.bytes.data(), packet.size()));
    std::uint32_t width = 0, height = 0;
    std::memcpy(&width, s.bytes.data() + packet.size(), 4);
    std::memcpy(&height, s.bytes.data() + packet.size() + 4, 4);
    EXPECT_EQ(720u, width);
    EXPECT_EQ(576u, height);
    EXPECT_EQ(0, s.start.value_or(-1));
    EXPECT_EQ(10000000, s.stop.value_or(-1));
    EXPECT_EQ(0, s.mediaStart.value_or(-1));
    EXPECT_TRUE(s.discontinuity);
    EXPECT_TRUE(s.mediaType.has_value());
}

TEST_F(DemuxDeliveryTest, EveryRendererGetsOneEndOfStream) {
    FilePlan plan;
    plan.frames = 20;
    plan.audio = {AudioKind::Mpeg, AudioKind::Pcm};
    plan.subtitleFrames = {0, 12};
    OpenAndConnect(WriteFile("eos", plan));
    demux.object->Host().subtitleOn();
    ASSERT_EQ(S_OK, control->Run());
    for (CRecordingRenderer* r : {video, audio, subtitle}) ASSERT_TRUE(WaitFor(r, HasEndOfStream));
    // The main thread marks the title's end when it looks for a chunk after the last end of stream, which
    // on a loaded machine may come after Pause and Run below.
    ASSERT_TRUE(WaitUntil([&] { return demux.object->State().titleEnded.load(); }));
    // The title has ended: nothing more is read until the graph is stopped, also not after Pause and Run.
    ASSERT_EQ(S_OK, control->Pause());
    ASSERT_EQ(S_OK, control->Run());
    EXPECT_TRUE(demux.object->State().titleEnded.load());
    EXPECT_FALSE(demux.object->Delivery().CanDeliver());
    for (CRecordingRenderer* r : {video, audio, subtitle}) {
        const std::vector<RecordedEvent> events = r->Events();
        EXPECT_EQ(1u, CountOf(events, RecordedEvent::Kind::EndOfStream));
        bool ended = false;
        for (const RecordedEvent& e : events) {
            EXPECT_FALSE(ended && e.kind == RecordedEvent::Kind::Sample);
            ended = ended || e.kind == RecordedEvent::Kind::EndOfStream;
        }
    }
    EXPECT_EQ(20u, SamplesOf(video->Events()).size());
    EXPECT_EQ(2u, SamplesOf(subtitle->Events()).size());
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_FALSE(demux.object->State().titleEnded.load());
}

TEST_F(DemuxDeliveryTest, SwitchedOffAudioGetsAnEmptySampleAndItsEndOnce) {
    FilePlan plan;
    plan.frames = 20;
    plan.audio = {AudioKind::Mpeg, AudioKind::Mpeg};
    OpenAndConnect(WriteFile("audioend", plan));
    demux.object->Host().audioOff();
    // A stop makes the audio end due again (the graph, already stopped, would not pass it on).
    ASSERT_EQ(S_OK, demux.object->Stop());
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, HasEndOfStream));
    ASSERT_TRUE(WaitFor(audio, HasEndOfStream));
    const std::vector<RecordedEvent> events = audio->Events();
    const std::vector<RecordedEvent> samples = SamplesOf(events);
    ASSERT_EQ(1u, samples.size());
    EXPECT_TRUE(samples[0].bytes.empty());
    EXPECT_EQ(0, samples[0].start.value_or(-1));
    EXPECT_EQ(kFrameDuration, samples[0].stop.value_or(-1));
    EXPECT_TRUE(samples[0].discontinuity);
    EXPECT_TRUE(samples[0].sync);
    EXPECT_EQ(1u, CountOf(events, RecordedEvent::Kind::EndOfStream));
}

TEST_F(DemuxDeliveryTest, ChunksLongerThanTheBufferAreCutAndEmptyOnesAreZero) {
    CapturingTraceSink sink;
    ScopedTraceSink scoped(&sink);
    FilePlan plan;
    plan.frames = 6;
    plan.audio = {};
    // Chunk 2 is empty and chunk 3 is 359400 bytes, 1000 more than the buffer holds; the others
    // keep 64 bytes.
    plan.videoChunkSize = [](std::uint32_t n) -> std::size_t {
        if (n == 2) return 0;
        if (n == 3) return 358400 + 1000;
        return 64;
    };
    OpenAndConnect(WriteFile("longchunk", plan), true);
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, HasEndOfStream));
    const std::vector<RecordedEvent> samples = SamplesOf(video->Events());
    // The empty chunk still counts as a sample. Without it the later chunks would move up by one
    // and the indexes below would be off.
    ASSERT_EQ(6u, samples.size());
    EXPECT_TRUE(samples[2].bytes.empty());
    ASSERT_EQ(358400u, samples[3].bytes.size());
    EXPECT_EQ(3, EntryOf(samples[3]));
    EXPECT_EQ(BYTE{0x5A}, samples[3].bytes.back());
    // The chunk after the cut one begins with its own number, so the 1000 bytes left out do not
    // shift the next read.
    EXPECT_EQ(4, EntryOf(samples[4]));
    EXPECT_TRUE(sink.contains("Chunk of 359400 bytes cut to the buffer's 358400\n"));
}

TEST_F(DemuxDeliveryTest, AChunkEndingBeyondTheFileIsReadShortAndZeroFilled) {
    CapturingTraceSink sink;
    ScopedTraceSink scoped(&sink);
    FilePlan plan;
    // More chunks than buffers, so that the last one's buffer held an earlier chunk.
    plan.frames = 25;
    plan.audio = {};
    SegmentWriter segment = PlanSegment(plan);
    const WrittenSegment first = segment.write();
    SegmentHeader parsed;
    MemoryReader reader(first.bytes);
    ASSERT_EQ(kS_OK, parsed.parse(0, reader));
    // The same index, but the last video chunk's data starts 10 bytes before the end of the file.
    std::vector<IndexEntry> entries;
    for (const MediaChunkLayout& chunk : first.layout.chunks)
        entries.push_back(
            {chunk.id, chunk.flags,
             static_cast<std::uint32_t>(chunk.dataPosition - parsed.moviPosition() - layout::kIndexOffsetToData),
             chunk.length});
    entries.back().offset =
        static_cast<std::uint32_t>(first.bytes.size() - 10 - parsed.moviPosition() - layout::kIndexOffsetToData);
    segment.setIndexEntries(entries);
    FileWriter file;
    file.addSegment(segment);
    ASSERT_EQ(first.bytes.size(), file.bytes().size());
    ASSERT_TRUE(file.writeTo("demux_shortread.avi"));

    OpenAndConnect("demux_shortread.avi", true);
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, HasEndOfStream));
    const std::vector<RecordedEvent> samples = SamplesOf(video->Events());
    ASSERT_EQ(25u, samples.size());
    const std::vector<BYTE>& last = samples.back().bytes;
    ASSERT_EQ(64u, last.size());
    EXPECT_EQ(0, std::memcmp(last.data(), file.bytes().data() + file.bytes().size() - 10, 10));
    // Not the bytes an earlier chunk left in the buffer.
    for (std::size_t i = 10; i < last.size(); ++i) EXPECT_EQ(0, last[i]) << i;
    EXPECT_TRUE(sink.contains("Failed to read\n"));
}

TEST_F(DemuxDeliveryTest, StopEndsAReadWaitingForABuffer) {
    FilePlan plan;
    plan.frames = 400;
    plan.audio = {};
    OpenAndConnect(WriteFile("stopwait", plan), true);
    video->CloseGate();
    ASSERT_EQ(S_OK, control->Run());
    DemuxState& state = demux.object->State();
    // All ten buffers are downstream: the next read waits for one.
    ASSERT_TRUE(WaitUntil([&] { return state.videoFrameCounter.load() == 10; }));
    EXPECT_EQ(S_OK, control->Stop());
    EXPECT_FALSE(demux.object->InputPin()->Reader().IsActive());
    EXPECT_LT(SamplesOf(video->Events()).size(), 400u);
    // And it plays again.
    video->OpenGate();
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, HasEndOfStream, 20000));
}

TEST_F(DemuxDeliveryTest, SamplesHeldDownstreamKeepTheirBytesPastSeeksStopsAndTheFilter) {
    FilePlan plan;
    // About 1 MB of video: the reader reads several spans ahead, again after the seek and the restart.
    plan.frames = 300;
    plan.audio = {};
    const auto size = [](std::uint32_t n) -> std::size_t { return 3000 + (n % 5) * 211; };
    plan.videoChunkSize = size;
    OpenAndConnect(WriteFile("held", plan), true);
    video->HoldSamples(3);
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, [](const auto& events) { return SamplesOf(events).size() >= 20; }));
    // A seek while the first samples are held (a flush), then on to the end, a stop, and the whole
    // title again from its start.
    ASSERT_EQ(S_OK, SeekTo(200 * kFrameDuration));
    ASSERT_TRUE(WaitFor(video, HasEndOfStream, 20000));
    std::vector<ComPtr<IMediaSample>> held = video->TakeHeldSamples();
    ASSERT_EQ(3u, held.size());
    const auto check = [&](const char* when) {
        for (std::uint32_t n = 0; n < held.size(); ++n) {
            const std::vector<std::byte> expected = VideoChunk(n, size(n));
            BYTE* data = nullptr;
            ASSERT_EQ(S_OK, held[n]->GetPointer(&data)) << when;
            // The chunk's own bytes, not a copy in a buffer of the file reader's allocator.
            ASSERT_EQ(static_cast<long>(expected.size()), held[n]->GetSize()) << when;
            ASSERT_EQ(static_cast<long>(expected.size()), held[n]->GetActualDataLength()) << when;
            EXPECT_EQ(0, std::memcmp(expected.data(), data, expected.size())) << when << ": sample " << n;
        }
    };
    check("after the seek");
    ASSERT_EQ(S_OK, control->Stop());
    ASSERT_EQ(S_OK, SeekTo(0));
    const std::size_t before = SamplesOf(video->Events()).size();
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(
        video, [](const auto& events) { return CountOf(events, RecordedEvent::Kind::EndOfStream) >= 2; }, 20000));
    EXPECT_EQ(before + 300, SamplesOf(video->Events()).size());
    check("after the stop and the title played again");
    ASSERT_EQ(S_OK, control->Stop());
    control.reset();
    seeking.reset();
    graph.reset();
    renderers.clear();
    source.reset();
    demux = {};
    check("after the filter went");
    // The last of them lets go of the span and its allocator: the teardown counts no object left.
    held.clear();
}
}  // namespace
}  // namespace vexo::test
