// The tool's two longest loops against their floors, on a 20-minute file authored at start: the packet
// listing against a printf loop over the same index, and one stream's chunk copy against a pread/write
// loop. Each floor is the least a C program would do for the same output; the output goes to /dev/null.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "authoring/Authoring.h"
#include "authoring/Description.h"
#include "authoring/DescriptionChecker.h"
#include "container/Records.h"
#include "subtitle/SubtitlePacket.h"
#include "support/ChunkCopy.h"
#include "support/FileReader.h"
#include "support/PacketListing.h"
#include "support/SegmentWalk.h"

namespace {

using namespace vexo;
using namespace vexo::cli;

// Authors one AVI file in the temporary folder, then times four loops over it: two list the
// packets of its segments and two copy the chunks of one audio track. The file and what was parsed
// from it sit in one shared TwentyMinuteFile, built on the first call to twentyMinutes(). Each
// benchmark makes that call before its timed loop, so authoring is not measured. A floor and its
// tool counterpart work from that same object and report the same item or byte count, which makes
// their rates comparable.
const std::filesystem::path kLargeSample = std::filesystem::path(VEXO_SOURCE_DIR) / "samples" / "large";
constexpr const char* kHeaderLine = "segment\tstream\tkind\tentry\tposition\tlength\tkey\tframe\tstart\tend\n";

// The large sample with its feature made 20 minutes long at 25 frames a second, its second audio
// track MPEG at 44.1 kHz and 128 kbit/s (417- and 418-byte chunks), and its subtitles repeated
// every 30 seconds.
std::string twentyMinuteDescription() {
    std::ifstream in(kLargeSample / "large.json");
    if (!in) throw std::runtime_error("samples/large/large.json cannot be read");
    nlohmann::ordered_json d = nlohmann::ordered_json::parse(in);
    // A reference into d, so the edits below land in the document that is dumped at the end.
    nlohmann::ordered_json& feature = d["titles"][0];
    feature["video"]["frames"] = 20 * 60 * 25;
    // An MPEG frame of 1152 samples takes 144 * 128000 / 44100 = 417.96 bytes, hence the mix of
    // two chunk sizes.
    feature["audio"][1]["source"] = {{"generate", "mpeg"}, {"sample_rate", 44100}, {"bitrate", 128000}};
    for (nlohmann::ordered_json& track : feature["subtitles"]) {
        const nlohmann::ordered_json once = track["source"]["packets"];
        nlohmann::ordered_json repeated = nlohmann::ordered_json::array();
        // The last round, k = 38, shifts by 1140 s, so a packet at 10 s ends up at 1150 s, still
        // inside the 1200 s of video.
        for (int k = 0; k < 39; ++k) {
            // Each packet is taken by value: the shift is added to the original times in every
            // round and does not pile up.
            for (nlohmann::ordered_json packet : once) {
                packet["start"] = packet["start"].get<double>() + 30 * k;
                packet["end"] = packet["end"].get<double>() + 30 * k;
                repeated.push_back(packet);
            }
        }
        track["source"]["packets"] = repeated;
    }
    return d.dump();
}

// Where one chunk's data lies in the file, in bytes from its start.
struct Piece {
    std::uint64_t position;
    std::uint64_t length;
};

// The file, written once for the whole run and removed at its end, with its segments as the tool
// parses them.
struct TwentyMinuteFile {
    std::string path;
    std::uint64_t size = 0;
    std::vector<SegmentEntry> segments;
    std::size_t entries = 0;
    std::vector<Piece> audioChunks;  // the 44.1 kHz track's chunks, in index order
    std::uint64_t audioBytes = 0;

    TwentyMinuteFile() {
        const std::string json = twentyMinuteDescription();
        const ParsedDescription parsed = parseDescription(json, kLargeSample.string());
        // The description is checked only if parsing found nothing, and any finding stops the run
        // before a file is written.
        if (!parsed.findings.empty() || !checkDescription(parsed.description).empty())
            throw std::runtime_error("the 20-minute description has findings");
        const AuthoredFile authored = authorFile(parsed.description);
        // The process id in the name keeps two runs at the same time from writing to one file.
        path =
            (std::filesystem::temp_directory_path() / ("vexo-bench-" + std::to_string(::getpid()) + ".avi")).string();
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // written out before FileReader opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(authored.bytes.data()),
                   static_cast<std::streamsize>(authored.bytes.size()));

        FileReader reader(path);
        if (!reader.ok()) throw std::runtime_error(path + ": " + reader.error());
        size = reader.size();
        segments = walkSegments(reader, size);
        for (const SegmentEntry& s : segments) {
            // A segment that did not parse adds nothing here, and the listing loops skip it in the
            // same way, so entries matches the lines they print.
            for (std::size_t i = 0; s.parsed && i < s.header.streamCount(); ++i) entries += s.header.entryCount(i);
        }
        // The feature is the segment with three audio tracks; its second is the 44.1 kHz one.
        for (const SegmentEntry& s : segments) {
            const SegmentHeader& h = s.header;
            if (!s.parsed || h.audioCount() != 3) continue;
            // Stream 2 is the second audio track, as the video is stream 0 and the audio streams
            // follow it.
            for (std::size_t e = 0; e < h.entryCount(2); ++e) {
                audioChunks.push_back({*h.chunkDataPosition(2, e), *h.index(2).length(e)});
                audioBytes += audioChunks.back().length;
            }
            // Only the first match is taken; chunks of a second such segment would otherwise be
            // mixed into the same list.
            break;
        }
        if (audioChunks.empty()) throw std::runtime_error("the feature has no 44.1 kHz track");
    }
    ~TwentyMinuteFile() {
        // The overload with an error code reports a failed removal there and does not throw, which
        // in a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

// The static is built once, at the first call, and destroyed at normal program exit, which is when
// the file is removed.
const TwentyMinuteFile& twentyMinutes() {
    static const TwentyMinuteFile file;
    return file;
}

// ---- vexo packets --------------------------------------------------------------------------------

void BM_PacketsFloor(benchmark::State& state) {
    const TwentyMinuteFile& f = twentyMinutes();
    std::FILE* out = std::fopen("/dev/null", "w");
    const int in = ::open(f.path.c_str(), O_RDONLY);
    for (auto _ : state) {
        std::fputs(kHeaderLine, out);
        for (std::size_t n = 0; n < f.segments.size(); ++n) {
            const SegmentHeader& h = f.segments[n].header;
            for (std::size_t i = 0; f.segments[n].parsed && i < h.streamCount(); ++i) {
                const StreamIndex& index = h.index(i);
                const bool subtitle = h.kind(i) == StreamKind::Subtitle;
                const char* kind = streamKindName(h.kind(i));
                for (std::size_t e = 0; e < index.entryCount(); ++e) {
                    // Index offsets count from the segment's movi position; the constant then
                    // moves on from the index's reference point to the chunk's data.
                    const std::uint64_t position = h.moviPosition() + index.offsets()[e] + layout::kIndexOffsetToData;
                    const std::uint32_t length = index.lengths()[e];
                    std::fprintf(out, "%zu\t%zu\t%s\t%zu\t%" PRIu64 "\t%" PRIu32 "\t%d\t", n, i, kind, e, position,
                                 length, index.flags()[e] != 0 ? 1 : 0);
                    // Seven of the ten columns are out by now; a stream without subtitles fills
                    // the last three with dashes.
                    if (!subtitle) {
                        std::fputs("-\t-\t-\n", out);
                        continue;
                    }
                    char text[kTimeRangeLength];
                    // A chunk shorter than the time range is read only to its own end, so the read
                    // never runs into the next chunk.
                    const std::size_t wanted = std::min<std::size_t>(length, sizeof text);
                    if (::pread(in, text, wanted, static_cast<off_t>(position)) == static_cast<ssize_t>(wanted)) {
                        const TimeRange t = timeRangeToTimes(std::string_view(text, wanted));
                        std::fprintf(out, "%" PRIu32 "\t%" PRId64 "\t%" PRId64 "\n", index.frameNumbers()[e], t.start,
                                     t.end);
                    } else {
                        // After a short or failed read the line keeps its frame number and only
                        // the two times become dashes.
                        std::fprintf(out, "%" PRIu32 "\t-\t-\n", index.frameNumbers()[e]);
                    }
                }
            }
        }
        // Flushing inside the loop charges each iteration for all of its own output and leaves
        // nothing buffered for the next.
        std::fflush(out);
    }
    ::close(in);
    std::fclose(out);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f.entries));
}
BENCHMARK(BM_PacketsFloor)->Unit(benchmark::kMillisecond);

void BM_PacketsTool(benchmark::State& state) {
    const TwentyMinuteFile& f = twentyMinutes();
    std::ofstream out("/dev/null");
    // The reader and the output stream are opened once, outside the timing, as the floor opens its
    // two files.
    FileReader reader(f.path);
    for (auto _ : state) {
        out << kHeaderLine;
        for (std::size_t n = 0; n < f.segments.size(); ++n) {
            for (std::size_t i = 0; f.segments[n].parsed && i < f.segments[n].header.streamCount(); ++i)
                listStreamPackets(out, reader, f.size, n, f.segments[n].header, i);
        }
        out.flush();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f.entries));
}
BENCHMARK(BM_PacketsTool)->Unit(benchmark::kMillisecond);

// ---- vexo extract --stream -----------------------------------------------------------------------

void BM_ExtractStreamFloor(benchmark::State& state) {
    const TwentyMinuteFile& f = twentyMinutes();
    const int in = ::open(f.path.c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    std::vector<char> block(ChunkCopy::kBlockSize);  // every chunk is far smaller
    bool ok = true;
    for (auto _ : state) {
        std::size_t used = 0;
        for (const Piece& p : f.audioChunks) {
            // Write out what has gathered when the next chunk would not fit. With a block of 1000
            // bytes, chunks of 417 and 418 make 835; another 417 would need 1252, so 835 bytes go
            // out and the block starts again.
            if (used + p.length > block.size()) {
                ok &= ::write(out, block.data(), used) == static_cast<ssize_t>(used);
                used = 0;
            }
            // The &= always evaluates its right side, so one failure is remembered while the
            // remaining reads still run.
            ok &= ::pread(in, block.data() + used, p.length, static_cast<off_t>(p.position)) ==
                  static_cast<ssize_t>(p.length);
            used += p.length;
        }
        // The chunks left in the block after the last one still have to go out.
        ok &= ::write(out, block.data(), used) == static_cast<ssize_t>(used);
    }
    if (!ok) state.SkipWithError("a read or a write failed");
    ::close(out);
    ::close(in);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.audioBytes));
}
BENCHMARK(BM_ExtractStreamFloor)->Unit(benchmark::kMillisecond);

void BM_ExtractStreamTool(benchmark::State& state) {
    const TwentyMinuteFile& f = twentyMinutes();
    FileReader reader(f.path);
    const int out = ::open("/dev/null", O_WRONLY);
    // A short write counts as a failure, the same rule as in the floor.
    const ChunkCopy::Write write = [out](std::span<const std::byte> bytes) {
        return ::write(out, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    };
    bool ok = true;
    for (auto _ : state) {
        // A new ChunkCopy for each iteration, so its set-up is part of the measured time; finish()
        // follows the last copy and its result counts too.
        ChunkCopy copy(reader, write);
        for (const Piece& p : f.audioChunks) ok &= copy.copy(p.position, p.length);
        ok &= copy.finish();
    }
    if (!ok) state.SkipWithError("a read or a write failed");
    ::close(out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.audioBytes));
}
BENCHMARK(BM_ExtractStreamTool)->Unit(benchmark::kMillisecond);

}  // namespace
