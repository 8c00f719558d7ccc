// vexodemux against GStreamer's own AVI demuxer over the same plain title, in one run: the demo's title
// segment, extracted and rewritten as a plain AVI that both read whole (its video and first audio
// track, the same chunks), into fakesinks, in interleaved rounds; the counters give the median time of
// each, the buffers each delivered (which must match) and the ratio of the medians. First (so that the
// process's peak is its own) the memory the whole two-hour title takes through vexodemux, once opened
// and at the end: the element holds one chunk at a time, so what grows is the parsed index of the
// segment (16 bytes a chunk), bounded by the file, not by buffers.
#include <benchmark/benchmark.h>

#include <gst/gst.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kDir = std::filesystem::temp_directory_path() / "vexo-gst-bench";

std::string vexo() { return std::string(VEXO_TOOL_PATH); }

// A segment of an authored sample as a plain AVI.
std::filesystem::path extracted(const char* sample, const char* name, int segment) {
    std::filesystem::create_directories(kDir);
    const auto whole = kDir / (std::string(name) + "-whole.avi");
    const auto out = kDir / (std::string(name) + ".avi");
    const std::string author =
        vexo() + " author " + VEXO_SOURCE_DIR "/samples/" + sample + " -o " + whole.string() + " > /dev/null";
    const std::string extract = vexo() + " extract " + whole.string() + " --segment " + std::to_string(segment) +
                                " -o " + out.string() + " > /dev/null";
    if (std::system(author.c_str()) != 0 || std::system(extract.c_str()) != 0) std::abort();
    std::filesystem::remove(whole);
    return out;
}

// The two-hour sample's segments: the first, the menu list, the menu segment, the title.
const std::filesystem::path& twoHourTitle() {
    static const std::filesystem::path file = extracted("two-hours/two-hours.json", "two-hours", 3);
    return file;
}

// ---- the segment as a plain AVI ------------------------------------------------------------------------

std::uint32_t u32(const std::vector<char>& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void putU32(std::vector<char>& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void appendU32(std::vector<char>& b, std::uint32_t v) {
    const std::size_t at = b.size();
    b.resize(at + 4);
    putU32(b, at, v);
}
bool tagIs(const std::vector<char>& b, std::size_t at, const char* tag) {
    return std::memcmp(b.data() + at, tag, 4) == 0;
}
// The stream number of a chunk id ("01wb" is 1).
int streamOf(const std::vector<char>& b, std::size_t at) { return (b[at] - '0') * 10 + (b[at + 1] - '0'); }

// Our segment kept as it is but for what avidemux needs to read it by its index: only the streams below
// `streams` (their chunks and index entries), each chunk padded to an even size as RIFF has it, and the
// main header's stream count and "has index" flag (0x10). Without the flag avidemux scans the chunks
// instead, and in our segments, whose odd-sized chunks are not padded, it loses its way at the first.
// A bench tool over a file it made itself: the layout is the authoring's, a surprise aborts.
std::filesystem::path asPlainAvi(const std::filesystem::path& segment, int streams) {
    std::ifstream in(segment, std::ios::binary);
    const std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || !tagIs(b, 0, "RIFF")) std::abort();
    std::vector<char> out(b.begin(), b.begin() + 12);
    std::map<std::uint32_t, std::uint32_t> moved;  // a kept chunk's place in "movi", before and after
    std::size_t moviAt = 0, idx1At = 0;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint32_t size = u32(b, at + 4);
        const std::size_t next = at + 8 + size + (size & 1);
        if (tagIs(b, at, "LIST") && tagIs(b, at + 8, "hdrl")) {
            const std::size_t list = out.size();
            out.insert(out.end(), b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 12);
            int kept = 0;
            for (std::size_t c = at + 12; c < at + 8 + size;) {
                const std::uint32_t s = u32(b, c + 4);
                const std::size_t end = c + 8 + s + (s & 1);
                const bool stream = tagIs(b, c, "LIST") && tagIs(b, c + 8, "strl");
                if (!stream || kept++ < streams) {
                    const std::size_t here = out.size();
                    out.insert(out.end(), b.begin() + static_cast<long>(c), b.begin() + static_cast<long>(end));
                    if (tagIs(b, c, "avih")) {
                        putU32(out, here + 8 + 12, u32(out, here + 8 + 12) | 0x10u);  // flags: has an index
                        putU32(out, here + 8 + 24, static_cast<std::uint32_t>(streams));
                    }
                }
                c = end;
            }
            putU32(out, list + 4, static_cast<std::uint32_t>(out.size() - list - 8));
        } else if (tagIs(b, at, "LIST") && tagIs(b, at + 8, "movi")) {
            moviAt = out.size();
            out.insert(out.end(), b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 12);
            // Our chunks follow each other unpadded; the index says where each is.
            for (std::size_t c = at + 12; c + 8 <= at + 8 + size;) {
                const std::uint32_t s = u32(b, c + 4);
                if (streamOf(b, c) < streams) {
                    moved[static_cast<std::uint32_t>(c - (at + 8))] =
                        static_cast<std::uint32_t>(out.size() - (moviAt + 8));
                    out.insert(out.end(), b.begin() + static_cast<long>(c), b.begin() + static_cast<long>(c + 8 + s));
                    if (s & 1) out.push_back(0);
                }
                c += 8 + s;
            }
            putU32(out, moviAt + 4, static_cast<std::uint32_t>(out.size() - moviAt - 8));
        } else if (tagIs(b, at, "idx1")) {
            idx1At = out.size();
            out.insert(out.end(), {'i', 'd', 'x', '1', 0, 0, 0, 0});
            for (std::size_t e = at + 8; e + 16 <= at + 8 + size; e += 16) {
                if (streamOf(b, e) >= streams) continue;
                const auto place = moved.find(u32(b, e + 8));
                if (place == moved.end()) std::abort();
                out.insert(out.end(), b.begin() + static_cast<long>(e), b.begin() + static_cast<long>(e) + 8);
                appendU32(out, place->second);
                appendU32(out, u32(b, e + 12));
            }
            putU32(out, idx1At + 4, static_cast<std::uint32_t>(out.size() - idx1At - 8));
        } else {
            out.insert(out.end(), b.begin() + static_cast<long>(at),
                       b.begin() + static_cast<long>(std::min(next, b.size())));
        }
        at = next;
    }
    if (moviAt == 0 || idx1At == 0) std::abort();
    putU32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    const auto path = kDir / (segment.stem().string() + "-plain.avi");
    std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
    return path;
}

// The demo's: the first, the menu list, two menu segments, the title; of the title its video and its
// first audio track (the one vexodemux plays in a file without menus).
const std::filesystem::path& demoTitle() {
    static const std::filesystem::path file = asPlainAvi(extracted("demo.json", "demo", 4), 2);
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
    std::map<std::string, long> buffers;  // by kind: a pad's name before any "_"
    bool allPads = false;
    bool failed = false;
};

struct Counter {
    Ends* ends;
    std::string kind;
};

GstPadProbeReturn onBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto* counter = static_cast<Counter*>(data);
    std::lock_guard<std::mutex> guard(counter->ends->lock);
    ++counter->ends->buffers[counter->kind];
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
    const std::string name = GST_PAD_NAME(pad);
    auto* counter = new Counter{ends, name.substr(0, name.find('_'))};
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, onBuffer, counter,
                      [](gpointer c) { delete static_cast<Counter*>(c); });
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
    std::map<std::string, long> buffers;
    [[nodiscard]] long count(const std::string& kind) const { return buffers.count(kind) ? buffers.at(kind) : 0; }
};

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// From PLAYING to the end of every pad; with peakWhenOpened, paused first until the demuxer has added
// its pads (it has parsed the file's index then), and the process's peak resident memory of that moment.
Run runToEnd(const std::string& path, const char* demuxer, long* peakWhenOpened = nullptr) {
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
    if (peakWhenOpened) {
        gst_element_set_state(ends.pipeline, GST_STATE_PAUSED);
        std::unique_lock<std::mutex> guard(ends.lock);
        if (!ends.changed.wait_for(guard, std::chrono::minutes(10), [&] { return ends.failed || ends.allPads; }) ||
            ends.failed)
            std::abort();
        *peakWhenOpened = peakResidentKb();
    }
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
    return {seconds, ends.buffers};
}

void BM_TwoHourTitleMemory(benchmark::State& state) {
    const std::string path = twoHourTitle().string();
    // The first run of the program: the peak before it is GStreamer's start-up and the registry.
    const long before = peakResidentKb();
    Run run;
    long opened = 0;
    for (auto _ : state) run = runToEnd(path, "vexodemux", &opened);
    state.counters["title_s"] = run.seconds;
    state.counters["video_buffers"] = static_cast<double>(run.count("video"));
    state.counters["audio_buffers"] = static_cast<double>(run.count("audio"));
    state.counters["opened_growth_MB"] = static_cast<double>(opened - before) / 1024.0;
    state.counters["peak_growth_MB"] = static_cast<double>(peakResidentKb() - before) / 1024.0;
}
BENCHMARK(BM_TwoHourTitleMemory)->Unit(benchmark::kSecond)->Iterations(1);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Interleaved rounds, each demuxer first in every other one, so that a slower spell of the shared
// machine falls on both; the medians leave the odd slow round out.
void BM_TitleSegmentVexodemuxAgainstAvidemux(benchmark::State& state) {
    const std::string path = demoTitle().string();
    constexpr int kRounds = 51;
    std::vector<double> ours, theirs;
    Run vexo, avi;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            if (round % 2 == 0) {
                vexo = runToEnd(path, "vexodemux");
                avi = runToEnd(path, "avidemux");
            } else {
                avi = runToEnd(path, "avidemux");
                vexo = runToEnd(path, "vexodemux");
            }
            ours.push_back(vexo.seconds);
            theirs.push_back(avi.seconds);
        }
    }
    // The same chunks but the audio past the video's end, which vexodemux does not read (as the filter):
    // the demo's last audio chunk starts 8 ms after its last picture ends.
    const long audioPastTheEnd = avi.count("audio") - vexo.count("audio");
    if (vexo.count("video") != avi.count("video") || audioPastTheEnd < 0 || audioPastTheEnd > 1 ||
        vexo.buffers.size() != avi.buffers.size()) {
        std::string counts;
        for (const Run* run : {&vexo, &avi})
            for (const auto& [kind, n] : run->buffers)
                counts += (run == &vexo ? " vexodemux " : " avidemux ") + kind + " " + std::to_string(n);
        state.SkipWithError(("the two demuxers delivered different buffers:" + counts).c_str());
    }
    state.counters["vexodemux_ms"] = 1000 * median(ours);
    state.counters["avidemux_ms"] = 1000 * median(theirs);
    state.counters["ratio"] = median(ours) / median(theirs);
    state.counters["video_buffers"] = static_cast<double>(vexo.count("video"));
    state.counters["audio_buffers"] = static_cast<double>(vexo.count("audio"));
    state.counters["avidemux_video"] = static_cast<double>(avi.count("video"));
    state.counters["avidemux_audio"] = static_cast<double>(avi.count("audio"));
}
BENCHMARK(BM_TitleSegmentVexodemuxAgainstAvidemux)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // The build's plugin, unless the caller names another folder.
    setenv("GST_PLUGIN_PATH", VEXO_GST_PLUGIN_DIR, 0);
    gst_init(&argc, &argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(kDir);
    return 0;
}
