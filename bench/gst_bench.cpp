// vexodemux against GStreamer's own AVI demuxer over the same plain title, in one run: both pipelines
// read the demo's title segment, extracted as a plain AVI, into fakesinks, alternately; the counters give
// each one's time, the video buffers each delivered, and the ratio of the times. First (so that the process's peak is its own) the memory the whole two-hour title takes
// through vexodemux: the element holds one chunk at a time, so what grows is the parsed index of the
// segment (16 bytes a chunk).
#include <benchmark/benchmark.h>

#include <gst/gst.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::filesystem::path kDir = std::filesystem::temp_directory_path() / "vexo-gst-bench";

std::string vexo() { return std::string(VEXO_TOOL_PATH); }

// A segment of an authored sample as a plain AVI.
std::filesystem::path extracted(const char* sample, const char* name, int segment) {
    std::filesystem::create_directories(kDir);
    const auto whole = kDir / (std::string(name) + "-whole.avi");
    const auto out = kDir / (std::string(name) + ".avi");
    const std::string author = vexo() + " author " + VEXO_SOURCE_DIR "/samples/" + sample + " -o " + whole.string() + " > /dev/null";
    const std::string extract = vexo() + " extract " + whole.string() + " --segment " + std::to_string(segment) + " -o " +
                                out.string() + " > /dev/null";
    if (std::system(author.c_str()) != 0 || std::system(extract.c_str()) != 0) std::abort();
    std::filesystem::remove(whole);
    return out;
}

// The two-hour sample's segments: the first, the menu list, the menu segment, the title.
const std::filesystem::path& twoHourTitle() {
    static const std::filesystem::path file = extracted("two-hours/two-hours.json", "two-hours", 3);
    return file;
}

// The demo's: the first, the menu list, two menu segments, the title.
const std::filesystem::path& demoTitle() {
    static const std::filesystem::path file = extracted("demo.json", "demo", 4);
    return file;
}

// The end is each pad's end of stream once the demuxer has added all of them: the pipeline's own end
// of stream could come before a slow demuxer has added any pad (a bin without sinks has ended).
struct Ends {
    GstElement* pipeline = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    int pads = 0;
    int ended = 0;
    long videoBuffers = 0;
    bool allPads = false;
    bool failed = false;
};

GstPadProbeReturn onVideoBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto* ends = static_cast<Ends*>(data);
    std::lock_guard<std::mutex> guard(ends->lock);
    ++ends->videoBuffers;
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onSinkEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* ends = static_cast<Ends*>(data);
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
        std::lock_guard<std::mutex> guard(ends->lock);
        ++ends->ended;
        ends->changed.notify_all();
    }
    return GST_PAD_PROBE_OK;
}

void linkToFakesink(GstElement*, GstPad* pad, gpointer data) {
    auto* ends = static_cast<Ends*>(data);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(ends->pipeline), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onSinkEvent, ends, nullptr);
    if (std::string(GST_PAD_NAME(pad)).rfind("video", 0) == 0)
        gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, onVideoBuffer, ends, nullptr);
    {
        std::lock_guard<std::mutex> guard(ends->lock);
        ++ends->pads;
    }
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

void onNoMorePads(GstElement*, gpointer data) {
    auto* ends = static_cast<Ends*>(data);
    std::lock_guard<std::mutex> guard(ends->lock);
    ends->allPads = true;
    ends->changed.notify_all();
}

GstBusSyncReply onMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* ends = static_cast<Ends*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        std::lock_guard<std::mutex> guard(ends->lock);
        ends->failed = true;
        ends->changed.notify_all();
    }
    return GST_BUS_DROP;
}

struct Run {
    double seconds = 0;
    long videoBuffers = 0;
};

// From PLAYING to the end of every pad.
Run runToEnd(const std::string& path, const char* demuxer) {
    Ends ends;
    ends.pipeline = gst_pipeline_new(nullptr);
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* demux = gst_element_factory_make(demuxer, nullptr);
    g_object_set(source, "location", path.c_str(), nullptr);
    if (std::string(demuxer) == "vexodemux") g_object_set(demux, "lead", G_MAXUINT64, nullptr);
    gst_bin_add_many(GST_BIN(ends.pipeline), source, demux, nullptr);
    gst_element_link(source, demux);
    g_signal_connect(demux, "pad-added", G_CALLBACK(linkToFakesink), &ends);
    g_signal_connect(demux, "no-more-pads", G_CALLBACK(onNoMorePads), &ends);
    GstBus* bus = gst_element_get_bus(ends.pipeline);
    gst_bus_set_sync_handler(bus, onMessage, &ends, nullptr);
    gst_object_unref(bus);
    const auto start = std::chrono::steady_clock::now();
    gst_element_set_state(ends.pipeline, GST_STATE_PLAYING);
    {
        std::unique_lock<std::mutex> guard(ends.lock);
        if (!ends.changed.wait_for(guard, std::chrono::minutes(10),
                                   [&] { return ends.failed || (ends.allPads && ends.ended == ends.pads); }) ||
            ends.failed)
            std::abort();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gst_element_set_state(ends.pipeline, GST_STATE_NULL);
    gst_object_unref(ends.pipeline);
    return {seconds, ends.videoBuffers};
}

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_TwoHourTitleMemory(benchmark::State& state) {
    const std::string path = twoHourTitle().string();
    // The first run of the program: the peak before it is GStreamer's start-up and the registry.
    const long before = peakResidentKb();
    Run run;
    for (auto _ : state) run = runToEnd(path, "vexodemux");
    state.counters["title_s"] = run.seconds;
    state.counters["video_buffers"] = static_cast<double>(run.videoBuffers);
    state.counters["peak_growth_MB"] = static_cast<double>(peakResidentKb() - before) / 1024.0;
}
BENCHMARK(BM_TwoHourTitleMemory)->Unit(benchmark::kSecond)->Iterations(1);

void BM_TitleSegmentVexodemuxAgainstAvidemux(benchmark::State& state) {
    const std::string path = demoTitle().string();
    double ours = 0, theirs = 0;
    Run vexo, avi;
    for (auto _ : state) {
        vexo = runToEnd(path, "vexodemux");
        avi = runToEnd(path, "avidemux");
        ours += vexo.seconds;
        theirs += avi.seconds;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["vexodemux_ms"] = 1000 * ours / n;
    state.counters["avidemux_ms"] = 1000 * theirs / n;
    state.counters["vexodemux_video"] = static_cast<double>(vexo.videoBuffers);
    state.counters["avidemux_video"] = static_cast<double>(avi.videoBuffers);
    state.counters["ratio"] = ours / theirs;
    // avidemux stops early in our segments (it misreads their index), so the time per picture is the
    // comparison that holds.
    if (vexo.videoBuffers > 0 && avi.videoBuffers > 0)
        state.counters["ratio_per_picture"] = (ours / static_cast<double>(vexo.videoBuffers)) /
                                              (theirs / static_cast<double>(avi.videoBuffers));
}
BENCHMARK(BM_TitleSegmentVexodemuxAgainstAvidemux)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(kDir);
    return 0;
}
