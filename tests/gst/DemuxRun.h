// Runs a file through filesrc ! vexodemux with a recording sink on each source pad, and keeps what
// each pad delivered (buffers with their times, flags, size and CRC; end of stream; flushes), the
// caps, the element messages and the error on the bus. The sinks neither wait for the clock nor
// preroll, so that the demuxer's single thread is never held by one of them.
#pragma once

#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vexo::gsttest {

struct PadBuffer {
    std::uint64_t pts = 0;       // nanoseconds
    std::uint64_t duration = 0;  // GST_CLOCK_TIME_NONE for none
    std::uint64_t offset = 0;    // the index entry
    std::size_t size = 0;
    std::uint32_t crc = 0;
    std::uint32_t headCrc = 0;  // without the trailer bytes (a subtitle packet without its frame size)
    bool discont = false;
    bool delta = false;
};

struct PadRecord {
    std::string caps;
    std::vector<PadBuffer> buffers;
    std::vector<std::string> events;  // "eos", "flush-start", "flush-stop", "segment T", "gap"
    bool eos = false;
    // How many buffers had come at each flush's end, and the stream time of each segment.
    std::vector<std::size_t> buffersAtFlush;
    std::vector<std::uint64_t> segmentTimes;
};

// One entry of a posted table of contents; start and stop -1 when it carries no times.
struct TocEntry {
    std::string uid, parent, name;
    std::int64_t start = -1, stop = -1;
};

struct MenuEventMessage {
    int event = 0, a = 0, b = 0;
};

class DemuxRun {
public:
    // trailerBytes: how many bytes at the end of each buffer headCrc leaves out. realTime: the element's
    // own lead (it reads as the playback goes) instead of as fast as the sinks take, for tests whose
    // steps must come before the media ends.
    explicit DemuxRun(const std::string& path, std::size_t trailerBytes = 0, bool realTime = false);
    ~DemuxRun();
    DemuxRun(const DemuxRun&) = delete;
    DemuxRun& operator=(const DemuxRun&) = delete;

    // The first video buffer waits at the demuxer's pad until releaseVideo (call before start): what the
    // test does meanwhile happens at a known point of the stream.
    void holdVideo() { holdVideo_ = true; }
    bool waitUntilVideoHeld(std::chrono::milliseconds bound = std::chrono::seconds(20));
    void releaseVideo();
    // To PLAYING; false when the state change failed at once.
    bool start();
    // Waits until done(pads) holds, the pipeline ended (end of stream or error), or the bound passed.
    // True unless the bound passed.
    bool waitFor(const std::function<bool(const std::map<std::string, PadRecord>&)>& done,
                 std::chrono::milliseconds bound = std::chrono::seconds(20));
    // The same over the element messages posted so far, in order.
    bool waitForMessages(const std::function<bool(const std::vector<GstStructure*>&)>& done,
                         std::chrono::milliseconds bound = std::chrono::seconds(20));
    // The same over the tables of contents posted so far.
    bool waitForTocs(const std::function<bool(const std::vector<std::vector<TocEntry>>&)>& done,
                     std::chrono::milliseconds bound = std::chrono::seconds(20));
    bool waitForEnd(std::chrono::milliseconds bound = std::chrono::seconds(20));
    // Forgets that the pipeline ended (before a seek that plays it again).
    void clearEnded();
    bool sendToDemux(GstEvent* event);

    [[nodiscard]] std::map<std::string, PadRecord> pads() const;
    [[nodiscard]] std::optional<std::string> error() const;
    // The warning messages' texts, in order.
    [[nodiscard]] std::vector<std::string> warnings() const;
    // Each table of contents posted, its entries depth first.
    [[nodiscard]] std::vector<std::vector<TocEntry>> tocs() const;
    [[nodiscard]] std::vector<MenuEventMessage> menuEvents() const;
    [[nodiscard]] std::vector<GstStructure*> elementMessages() const;
    [[nodiscard]] bool ended() const;
    // Each stream collection posted (stream id, language code, title per stream), and each selection.
    struct StreamEntry {
        std::string id, language, title;
    };
    [[nodiscard]] std::vector<std::vector<StreamEntry>> collections() const;
    [[nodiscard]] std::vector<std::vector<std::string>> selections() const;
    [[nodiscard]] GstElement* demux() const { return demux_; }
    // The pipeline's running time now; none before it plays.
    [[nodiscard]] std::optional<GstClockTime> runningTime() const;

private:
    static void onPadAdded(GstElement* element, GstPad* pad, gpointer self);
    static void onHandoff(GstElement* sink, GstBuffer* buffer, GstPad* pad, gpointer self);
    static GstPadProbeReturn onEvent(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn onHeld(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstBusSyncReply onMessage(GstBus* bus, GstMessage* message, gpointer self);

    GstElement* pipeline_ = nullptr;
    GstElement* demux_ = nullptr;
    std::size_t trailerBytes_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::string, PadRecord> pads_;
    std::optional<std::string> error_;
    std::vector<std::string> warnings_;
    std::vector<std::vector<TocEntry>> tocs_;
    std::vector<MenuEventMessage> menuEvents_;
    std::vector<GstStructure*> messages_;
    bool ended_ = false;
    std::vector<std::vector<StreamEntry>> collections_;
    std::vector<std::vector<std::string>> selections_;
    bool holdVideo_ = false;
    bool videoHeld_ = false;
    GstPad* heldPad_ = nullptr;
    gulong holdProbe_ = 0;
};

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size);

}  // namespace vexo::gsttest
