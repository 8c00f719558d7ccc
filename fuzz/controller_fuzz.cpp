// The playback controller over any file: open it, apply its play list, then dispatch a fixed run of
// menu events through the queue, reading chunks between them with the next-chunk rule and timing them.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "container/Records.h"
#include "container/SyncReader.h"
#include "playback/DemuxUtility.h"
#include "playback/NextChunkRule.h"
#include "playback/SampleTiming.h"

namespace {

using namespace vexo;

// Keeps the filter's flags; everything else the filter would do is left out.
class QuietHost final : public PlaybackHost {
public:
    // This host stores two states the controller can set and read back, the menu mode and the
    // pending seek. The rest either does nothing or returns a fixed answer, so a run depends on
    // the input bytes alone.
    void setMenuMode(bool on) override { menuMode_ = on; }
    bool menuMode() const override { return menuMode_; }
    bool restartOnTitleChange() const override { return restart; }
    void setTitleChanged() override {}
    void setControllerSeek() override {}
    void setSeekPending(bool on) override { seekPending_ = on; }
    bool seekPending() const override { return seekPending_; }
    bool stopped() const override { return false; }
    std::uint32_t currentVideoChunk() const override { return 0; }
    void markMediaTypeChanged() override {}
    void clearFinished() override {}
    void resetTiming() override {}
    void setTiming(std::int64_t, std::int64_t) override {}
    void audioOn() override {}
    void audioOff() override {}
    void subtitleOn() override {}
    void subtitleOff() override {}
    void overlayClear() override {}
    void clearSubpicture() override {}
    void publishTrackList() override {}
    void notifyCurrentTracks() override {}
    void eventCallback(MenuEventId, std::int32_t, std::int32_t) override {}
    void requestRestart() override {}
    void controllerSeek() override {}
    // Clears the pending mark as setSeekPending(false) would. Without it, a seek marked before a
    // flush would still read as pending in the event that follows.
    void flush() override { seekPending_ = false; }

    bool restart = false;

private:
    bool menuMode_ = false;
    bool seekPending_ = false;
};

// Bounds the work for one input: readChunks runs once after the play list and once after each of
// the 15 events, so at most 16 * 48 = 768 chunks are picked.
constexpr int kChunksBetweenEvents = 48;

// A few chunks as the main thread reads them: the rule picks, the cursors hand out, the timing counts.
void readChunks(DemuxUtility& utility, const std::atomic<std::int32_t>& trickStep) {
    // The rule's state starts afresh on each call, so finished marks, frame counters and sample
    // times do not carry over from one event to the next. The position in the file does, because
    // it lives in the utility's cursors.
    NextChunkState state;
    // The indexes matter: the code below addresses video as pin 0, audio as pin 1 and subtitles as
    // pin 2.
    state.pins[0] = {true, true, StreamKind::Video, 0, false, false, false};
    state.pins[1] = {true, true, StreamKind::Audio, 0, false, false, false};
    state.pins[2] = {true, true, StreamKind::Subtitle, 0, false, false, false};
    state.hasMenu = utility.hasMenu();
    state.menuSegment = utility.isMenuSegment();
    state.trickStep = trickStep.load();
    CursorChunkSource source(utility.cursors());
    const SegmentHeader* segment = utility.currentSegment();
    std::int64_t blockDuration = 0;
    std::uint32_t audioCounter = 0;
    for (int i = 0; i < kChunksBetweenEvents; ++i) {
        const NextChunkDecision d = decideNextChunk(state, source);
        for (std::size_t p = 0; p < kMaxOutputPins; ++p) {
            // Both masks hold one bit per pin: a finished value of 5 marks pins 0 and 2. They are
            // merged before the outcome is tested and are never cleared within a call, so the next
            // decision sees pins that have ended.
            if ((d.finished >> p) & 1u) state.pins[p].finished = true;
            if ((d.endOfStream >> p) & 1u) state.pins[p].endOfStreamSent = true;
        }
        if (d.outcome != ChunkOutcome::Chunk) return;
        if (d.kind == StreamKind::Video) {
            // Without a current segment the frame duration is passed as 0, so the timing code
            // meets that case too. The counter and stop time it returns feed the next decision.
            const VideoSampleOut v = timeVideoSample(
                {state.videoFrameCounter, segment ? segment->averageFrameDuration() : 0, d.chunk.entry,
                 utility.cursors().isKeyFrame(0, d.chunk.entry), utility.cursors().isStartChunk(StreamKind::Video), 0});
            state.videoFrameCounter = v.nextFrameCounter;
            state.pins[0].lastSampleTime = v.stop;
        } else if (d.kind == StreamKind::Audio) {
            // The format is looked up again for each audio chunk. It stays empty when the stream
            // has no format block or the block does not yield a wave format record, and the timing
            // must cope with that.
            std::span<const std::byte> block;
            std::optional<AudioFormatView> format;
            if (utility.cursors().streamFormat(utility.cursors().audioStream(), block) == kS_OK) {
                if (const auto wave = readRecord<WaveFormatEx>(block)) {
                    format = AudioFormatView{wave->blockAlign, wave->samplesPerSec, wave->avgBytesPerSec};
                }
            }
            const AudioSampleOut a = timeAudioSample(
                {state.pins[1].lastSampleTime, audioCounter, blockDuration, format, d.chunk.length, false, false});
            state.pins[1].lastSampleTime = a.lastSampleTime;
            audioCounter = a.nextSampleCounter;
            blockDuration = a.blockDuration;
            // A stream that cannot be timed would be read for ever: the filter's pin ends it likewise.
            if (!a.deliver) state.pins[1].finished = true;
        } else {
            // A subtitle gets no time of its own here. It takes the time the last video sample
            // ended.
            ++state.subtitleSampleCounter;
            state.pins[2].lastSampleTime = state.pins[0].lastSampleTime;
        }
    }
}

struct Event {
    MenuEventId id;
    std::int32_t a, b;
};

// The order is fixed, so two runs differ only through the file's bytes. MenuFinished follows some
// of the events that can start a transition.
constexpr std::array kEvents{
    Event{MenuEventId::DownArrow, 0, 0},     Event{MenuEventId::RightArrow, 0, 0},
    Event{MenuEventId::MouseMove, 120, 150}, Event{MenuEventId::Return, 0, 0},
    Event{MenuEventId::MenuFinished, 0, 0},  Event{MenuEventId::UpArrow, 0, 0},
    Event{MenuEventId::LeftClick, 120, 110}, Event{MenuEventId::TitleEnd, 0, 0},
    Event{MenuEventId::MenuFinished, 0, 0},  Event{MenuEventId::SeekChapter, 2, 0},
    Event{MenuEventId::RootMenu, 0, 0},      Event{MenuEventId::LeftArrow, 0, 0},
    Event{MenuEventId::TitleMenu, 0, 0},     Event{MenuEventId::Title, 1, 0},
    Event{MenuEventId::MenuFinished, 0, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    MemoryReader reader(bytes);
    // The host and the step counter are declared before the utility that is given them, so they
    // are destroyed after it.
    QuietHost host;
    // The last byte, when there is one, says whether the graph restarts on a title change.
    host.restart = size > 0 && (data[size - 1] & 1u) != 0;
    std::atomic<std::int32_t> trickStep{0};
    DemuxUtility utility(host, trickStep);
    if (utility.open(reader) != kS_OK) return 0;
    (void)utility.hasExtendedFeatures();
    // The play list is applied before the first read, so the first chunks already come from the
    // position it chooses.
    utility.applyPlayList();
    readChunks(utility, trickStep);
    for (const Event& e : kEvents) {
        utility.post(e.id, e.a, e.b);
        if (utility.dispatchQueued()) utility.setDeliveryEnabled(true);  // as the restart worker does
        readChunks(utility, trickStep);
    }
    return 0;
}
