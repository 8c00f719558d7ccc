// vexoplay_bench: how fast a file plays through the platform's filter graph, beside how fast the same
// chunks are read bare. It authors a 20-minute file (video at 25 frames a second, MPEG audio, a subtitle
// every 30 seconds), plays it as vexoplay does into renderers that only count what they receive, then
// reads every indexed chunk through the platform's asynchronous file source's IAsyncReader, one SyncRead
// each in file order. The two halves run in interleaved rounds (graph first in even rounds, bare read
// first in odd ones), so that a change in the machine's load falls on both; it prints each round's
// packets per second and the medians of both and of their ratio.
//
//   vexoplay_bench.exe [--minutes N] [--rounds N] [--keep FILE]
#include "Listing.h"
#include "MediaPlayer.h"
#include "ModuleFilters.h"

#include "authoring/FileWriter.h"
#include "authoring/SegmentWriter.h"
#include "authoring/SubpictureEncoder.h"
#include "container/SegmentHeader.h"
#include "container/SyncReader.h"
#include "support/ComPtr.h"
#include "support/MediaTime.h"

#include <windows.h>
#include <dshow.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using vexo::ComPtr;

// The 25 also stands in authorFile's frame count, so both change together; otherwise the file no
// longer lasts the asked number of minutes.
constexpr std::int64_t kFrame = vexo::kUnitsPerSecond / 25;
constexpr std::uint32_t kMpegRate = 48000;
constexpr std::int64_t kMpegBlock = vexo::audioBlockDuration(vexo::kMpegFrameBlockAlign, kMpegRate);
constexpr std::int64_t kSubtitleEvery = 30 * vexo::kUnitsPerSecond;

// The rate and the block size have to agree: an MPEG-1 Layer III frame of 1152 samples lasts 24 ms
// at 48000 Hz, and 16000 bytes a second over 24 ms make the 384 bytes that authorFile writes per
// audio block.
vexo::WaveFormatEx mpegFormat() {
    vexo::WaveFormatEx f;
    f.formatTag = 0x0055;
    f.channels = 2;
    f.samplesPerSec = kMpegRate;
    f.avgBytesPerSec = 16000;
    f.blockAlign = vexo::kMpegFrameBlockAlign;
    return f;
}

// One packet shown for two seconds from start. The bitmap's 200 by 20 is the rectangle's own size
// (300 - 100 and 420 - 400), so a change to one needs the other.
std::vector<std::byte> subtitlePacket(std::int64_t start) {
    vexo::SubpictureHeader fields;
    fields.setTimeRange(vexo::formatTimeRange(vexo::TimeRange{start, start + 2 * vexo::kUnitsPerSecond}));
    fields.left = 100;
    fields.top = 400;
    fields.right = 300;
    fields.bottom = 420;
    return vexo::encodeSubtitlePacket(fields, vexo::SubpictureBitmap(200, 20, 1));
}

// Video chunks of 1.5 to 2.5 KB, every twelfth a key frame; 384-byte audio blocks.
std::vector<std::byte> authorFile(std::uint32_t minutes) {
    // The order of the addStream calls gives the streams the numbers used below: 0 video, 1 audio,
    // 2 subtitle.
    vexo::SegmentWriter s;
    s.addStream(vexo::videoStream(vexo::FourCC("VEXO"), 720, 480));
    s.addStream(vexo::audioStream(mpegFormat()));
    s.addStream(vexo::subtitleStream(720, 480));
    const std::uint32_t frames = minutes * 60 * 25;
    std::int64_t audioTime = 0, subtitleTime = 0;
    std::vector<std::byte> video, audio(384, std::byte{0x33});
    for (std::uint32_t n = 0; n < frames; ++n) {
        const std::int64_t frameTime = static_cast<std::int64_t>(n) * kFrame;
        // Checked before the frame is added, so a subtitle lies ahead of the video frame it starts
        // with. The first comes at frame 0, the next at frame 750; 20 minutes hold 40 of them.
        if (frameTime >= subtitleTime) {
            s.addMediaChunk(2, vexo::ChunkType::Subtitle, subtitlePacket(subtitleTime));
            subtitleTime += kSubtitleEvery;
        }
        // The size depends on n alone, so the same number of minutes gives the same chunk sizes on
        // each run: frame 0 has 1536 bytes, frame 1 has 1573, and frame 28 wraps round to 1548.
        video.assign(1536 + (n * 37) % 1024, static_cast<std::byte>(n));
        s.addMediaChunk(0, vexo::ChunkType::CompressedVideo, video, n % 12 == 0);
        // Audio is laid down until it covers the end of this frame, and audioTime carries the
        // excess over to the next. With 24 ms blocks and 40 ms frames, the first three frames get
        // 2, 2 and 1 blocks, and then the pattern repeats.
        for (; audioTime < frameTime + kFrame; audioTime += kMpegBlock)
            s.addMediaChunk(1, vexo::ChunkType::Audio, audio);
    }
    vexo::FileWriter file;
    file.addSegment(s);
    return file.bytes();
}

struct Chunk {
    std::uint64_t position;
    std::uint32_t length;
};

// Every indexed chunk's data, in file order.
std::vector<Chunk> chunksOf(const std::vector<std::byte>& bytes) {
    // Reads the authored bytes back through the container parser, so the list holds what the
    // file's index says rather than what authorFile meant to write. A file that does not parse
    // gives an empty list, which main takes as a failure.
    vexo::MemoryReader reader(bytes);
    vexo::SegmentHeader segment(0);
    std::vector<Chunk> chunks;
    if (segment.parse(0, reader) != vexo::kS_OK) return chunks;
    for (std::size_t i = 0; i < segment.streamCount(); ++i)
        for (std::size_t e = 0; e < segment.entryCount(i); ++e)
            chunks.push_back({segment.chunkDataPosition(i, e).value_or(0),
                              static_cast<std::uint32_t>(segment.index(i).length(e).value_or(0))});
    // The loops above go stream by stream; unsorted, the bare read would pass through the file
    // once per stream instead of once in all.
    std::sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) { return a.position < b.position; });
    return chunks;
}

// Seconds for one SyncRead of each chunk through the file source's reader; negative when it cannot read.
double bareRead(const std::wstring& path, const std::vector<Chunk>& chunks) {
    // The source is used on its own, without a filter graph: its first pin is asked directly for
    // IAsyncReader. The interfaces are released on return, thus before main's CoUninitialize.
    ComPtr<IBaseFilter> source;
    if (FAILED(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, source.putVoid())))
        return -1;
    ComPtr<IFileSourceFilter> load;
    if (FAILED(source.as(load)) || FAILED(load->Load(path.c_str(), nullptr))) return -1;
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (FAILED(source->EnumPins(pins.put())) || pins->Next(1, pin.put(), nullptr) != S_OK) return -1;
    ComPtr<IAsyncReader> reader;
    if (FAILED(pin.as(reader))) return -1;
    std::vector<BYTE> buffer(1 << 20);
    // The clock starts once the file is loaded and the buffer allocated, so only the reads count.
    // Likewise playMedia starts its clock after the graph is built, though its time includes
    // stopping the graph.
    const auto start = std::chrono::steady_clock::now();
    for (const Chunk& c : chunks) {
        // The buffer only grows, so at most a few reads pay for an allocation, and none do while
        // chunks stay within 1 MB.
        if (c.length > buffer.size()) buffer.resize(c.length);
        if (FAILED(reader->SyncRead(static_cast<LONGLONG>(c.position), static_cast<LONG>(c.length), buffer.data())))
            return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Keeps one char per wide character, which is exact for ASCII only. The result goes into messages
// and is not used to open a file.
std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Takes a copy, so sorting leaves the caller's round order alone. The values must not be empty;
// main asks only after every round succeeded, and there is at least one. An even count averages
// the middle two: 1, 2, 3, 4 give 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// As default-made it stands for a failed play, which is what playOnce returns when playMedia
// reports an error.
struct GraphRun {
    bool ok = false;
    std::uint64_t packets = 0;
    double seconds = 0;
};

// One play of the file through the graph, into renderers that count; the tallies printed when asked.
GraphRun playOnce(const std::wstring& path, bool printTallies) {
    vexo::play::MediaOptions options;
    options.file = path;
    // Without the decoder the Subtitle pin connects straight to its counting renderer, so no
    // decoding time enters the measurement.
    options.subtitleDecoder = false;
    options.discardSamples = true;
    // In summary mode the listing keeps tallies but writes no line per event, which would
    // otherwise be timed along with the play.
    vexo::play::Listing listing(stdout, true);
    const vexo::play::MediaResult played = vexo::play::playMedia(options, listing);
    for (const std::wstring& note : played.notes) std::fprintf(stderr, "vexoplay_bench: %s\n", narrow(note).c_str());
    if (played.exitStatus != 0) {
        std::fprintf(stderr, "vexoplay_bench: %s\n", played.error.c_str());
        return {};
    }
    GraphRun run{true, 0, played.playSeconds};
    // Packets are the samples of all renderers together, so video, audio and subtitles weigh
    // alike, as they do in the chunk count of the bare read.
    for (const vexo::play::RendererTally& t : listing.Tallies()) {
        if (printTallies) std::printf("  %s\n", vexo::play::summaryLine(t).c_str());
        run.packets += t.samples;
    }
    return run;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::uint32_t minutes = 20;
    std::uint32_t rounds = 5;
    std::wstring keep;
    for (int i = 1; argv && i < argc; ++i) {
        const std::wstring a = argv[i];
        if (a == L"--minutes" && i + 1 < argc) {
            // Text that is no number reads as 0 and is raised to 1, so there is always a minute to
            // author and, below, a round to take the median of. An option given last without its
            // value falls through to the usage text.
            minutes = static_cast<std::uint32_t>(std::max(1, _wtoi(argv[++i])));
        } else if (a == L"--rounds" && i + 1 < argc) {
            rounds = static_cast<std::uint32_t>(std::max(1, _wtoi(argv[++i])));
        } else if (a == L"--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else {
            std::fprintf(stderr, "usage: vexoplay_bench.exe [--minutes N] [--rounds N] [--keep FILE]\n");
            return 2;
        }
    }
    // Frees the array and its strings in one go; keep already holds its own copy of the path.
    if (argv) LocalFree(argv);

    std::wstring path = keep;
    if (path.empty()) {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        path = std::wstring(folder) + L"vexoplay-bench.avi";
    }
    const auto authoring = std::chrono::steady_clock::now();
    const std::vector<std::byte> bytes = authorFile(minutes);
    const std::vector<Chunk> chunks = chunksOf(bytes);
    std::FILE* f = _wfopen(path.c_str(), L"wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing writes out what is still buffered, so it can fail after a complete fwrite. It also
    // has to happen before the graph and the bare read open the file.
    if (f && std::fclose(f) != 0) return 1;
    if (!written || chunks.empty()) {
        std::fprintf(stderr, "vexoplay_bench: cannot write %s\n", narrow(path).c_str());
        return 1;
    }
    std::printf("file: %u minutes, %.1f MB, %zu chunks (authored in %.1f s)\n", minutes, bytes.size() / 1e6,
                chunks.size(), std::chrono::duration<double>(std::chrono::steady_clock::now() - authoring).count());

    // Both halves create COM objects, so this comes before the first round.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    int status = 0;
    std::vector<double> graphRates, bareRates, ratios;
    for (std::uint32_t round = 0; round < rounds && status == 0; ++round) {
        GraphRun graph;
        // Negative until a bare read succeeds; the second half of a round is skipped when the
        // first has failed.
        double bare = -1;
        if (round % 2 == 0) {
            graph = playOnce(path, round == 0);
            if (graph.ok) bare = bareRead(path, chunks);
        } else {
            bare = bareRead(path, chunks);
            if (bare >= 0) graph = playOnce(path, false);
        }
        if (!graph.ok || bare < 0 || graph.seconds <= 0) {
            if (bare < 0) std::fprintf(stderr, "vexoplay_bench: the bare read failed\n");
            status = 1;
            break;
        }
        // Each rate divides its own count by its own time: 50000 packets a second in the graph
        // beside 200000 read bare give a ratio of 0.25.
        const double graphRate = graph.packets / graph.seconds;
        const double bareRate = chunks.size() / bare;
        graphRates.push_back(graphRate);
        bareRates.push_back(bareRate);
        ratios.push_back(graphRate / bareRate);
        std::printf(
            "round %u: graph %llu packets in %.3f s: %.0f packets/s; bare read %zu chunks in %.3f s: %.0f packets/s; "
            "ratio %.3f\n",
            round + 1, static_cast<unsigned long long>(graph.packets), graph.seconds, graphRate, chunks.size(), bare,
            bareRate, graphRate / bareRate);
        std::fflush(stdout);
    }
    if (status == 0) {
        std::printf("graph: %.0f packets/s (median of %u rounds)\n", median(graphRates), rounds);
        std::printf("bare read: %.0f packets/s (median)\n", median(bareRates));
        // Each ratio pairs two halves run back to back, so this can differ from the ratio of the
        // two medians. Graph rates 10, 30, 20 beside bare rates 20, 30, 80 give ratios 0.5, 1 and
        // 0.25: the median is 0.5, while the medians' ratio is 20 / 30.
        std::printf("ratio graph / bare read: %.3f (median of the rounds' ratios)\n", median(ratios));
    }
    CoUninitialize();
    // Runs after a failed round too; by then both halves have let go of the file.
    if (keep.empty()) DeleteFileW(path.c_str());
    return status;
}
