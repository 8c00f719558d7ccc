// vexo_floor: for each whole vexo command that the command benchmark times, the least a C program does
// for the same output, run as a process of its own as vexo is: the same segment walk and index, then
// printf lines, pread/write copies or a walk of the index. It links what vexo links but the media
// library's plug-in, which vexo no longer loads either.
//   vexo_floor --version
//   vexo_floor packets FILE              the lines of vexo packets, one printf each
//   vexo_floor extract FILE SEG STREAM   the stream's chunks, one pread each, to the standard output
//   vexo_floor info FILE                 every index walked once, a line per stream
//   vexo_floor describe SAMPLES_DIR      the 20-minute description the benchmark authors
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "container/Records.h"
#include "subtitle/SubtitlePacket.h"
#include "support/FileReader.h"
#include "support/PacketListing.h"
#include "support/SegmentWalk.h"

namespace {

using namespace vexo;
using namespace vexo::cli;

std::vector<SegmentEntry> segmentsOf(const char* path, std::uint64_t& size) {
    FileReader reader(path);
    if (!reader.ok()) {
        std::fprintf(stderr, "vexo_floor: %s: %s\n", path, reader.error().c_str());
        std::exit(1);
    }
    size = reader.size();
    return walkSegments(reader, size);
}

int packets(const char* path) {
    std::uint64_t size = 0;
    const std::vector<SegmentEntry> segments = segmentsOf(path, size);
    const int in = ::open(path, O_RDONLY);
    std::fputs("segment\tstream\tkind\tentry\tposition\tlength\tkey\tframe\tstart\tend\n", stdout);
    for (std::size_t n = 0; n < segments.size(); ++n) {
        const SegmentHeader& h = segments[n].header;
        for (std::size_t i = 0; segments[n].parsed && i < h.streamCount(); ++i) {
            const StreamIndex& index = h.index(i);
            const bool subtitle = h.kind(i) == StreamKind::Subtitle;
            const char* kind = streamKindName(h.kind(i));
            for (std::size_t e = 0; e < index.entryCount(); ++e) {
                const std::uint64_t position = h.moviPosition() + index.offsets()[e] + layout::kIndexOffsetToData;
                const std::uint32_t length = index.lengths()[e];
                std::printf("%zu\t%zu\t%s\t%zu\t%" PRIu64 "\t%" PRIu32 "\t%d\t", n, i, kind, e, position, length,
                            index.flags()[e] != 0 ? 1 : 0);
                if (!subtitle) {
                    std::fputs("-\t-\t-\n", stdout);
                    continue;
                }
                char text[kTimeRangeLength];
                const std::size_t wanted = std::min<std::size_t>(length, sizeof text);
                if (::pread(in, text, wanted, static_cast<off_t>(position)) == static_cast<ssize_t>(wanted)) {
                    const TimeRange t = timeRangeToTimes(std::string_view(text, wanted));
                    std::printf("%" PRIu32 "\t%" PRId64 "\t%" PRId64 "\n", index.frameNumbers()[e], t.start, t.end);
                } else {
                    std::printf("%" PRIu32 "\t-\t-\n", index.frameNumbers()[e]);
                }
            }
        }
    }
    ::close(in);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int extract(const char* path, std::size_t segment, std::size_t stream) {
    std::uint64_t size = 0;
    const std::vector<SegmentEntry> segments = segmentsOf(path, size);
    if (segment >= segments.size() || !segments[segment].parsed || stream >= segments[segment].header.streamCount())
        return 1;
    const SegmentHeader& h = segments[segment].header;
    const int in = ::open(path, O_RDONLY);
    std::vector<char> block(std::size_t{1} << 20);
    std::size_t used = 0;
    bool ok = true;
    for (std::size_t e = 0; e < h.entryCount(stream); ++e) {
        const std::uint64_t position = *h.chunkDataPosition(stream, e);
        const std::uint64_t length = *h.index(stream).length(e);
        if (used + length > block.size()) {
            ok &= ::write(STDOUT_FILENO, block.data(), used) == static_cast<ssize_t>(used);
            used = 0;
        }
        ok &= ::pread(in, block.data() + used, length, static_cast<off_t>(position)) == static_cast<ssize_t>(length);
        used += length;
    }
    ok &= ::write(STDOUT_FILENO, block.data(), used) == static_cast<ssize_t>(used);
    ::close(in);
    return ok ? 0 : 1;
}

int info(const char* path) {
    std::uint64_t size = 0;
    const std::vector<SegmentEntry> segments = segmentsOf(path, size);
    for (std::size_t n = 0; n < segments.size(); ++n) {
        const SegmentHeader& h = segments[n].header;
        for (std::size_t i = 0; segments[n].parsed && i < h.streamCount(); ++i) {
            const StreamIndex& index = h.index(i);
            std::uint64_t bytes = 0, keys = 0;
            for (std::size_t e = 0; e < index.entryCount(); ++e) {
                bytes += index.lengths()[e];
                keys += index.flags()[e] != 0 ? 1 : 0;
            }
            std::printf("%zu\t%zu\t%s\t%zu chunks\t%" PRIu64 " bytes\t%" PRIu64 " keys\n", n, i,
                        streamKindName(h.kind(i)), index.entryCount(), bytes, keys);
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The large sample with its feature made 20 minutes long at 25 frames a second, its second audio track
// MPEG at 44.1 kHz and 128 kbit/s, and its subtitles repeated every 30 seconds (as bench_cli's file).
int describe(const std::string& samples) {
    std::ifstream in(samples + "/large/large.json");
    if (!in) return 1;
    nlohmann::ordered_json d = nlohmann::ordered_json::parse(in);
    nlohmann::ordered_json& feature = d["titles"][0];
    feature["video"]["frames"] = 20 * 60 * 25;
    feature["audio"][1]["source"] = {{"generate", "mpeg"}, {"sample_rate", 44100}, {"bitrate", 128000}};
    for (nlohmann::ordered_json& track : feature["subtitles"]) {
        const nlohmann::ordered_json once = track["source"]["packets"];
        nlohmann::ordered_json repeated = nlohmann::ordered_json::array();
        for (int k = 0; k < 39; ++k) {
            for (nlohmann::ordered_json packet : once) {
                packet["start"] = packet["start"].get<double>() + 30 * k;
                packet["end"] = packet["end"].get<double>() + 30 * k;
                repeated.push_back(packet);
            }
        }
        track["source"]["packets"] = repeated;
    }
    std::puts(d.dump().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--version") return std::puts("vexo_floor") >= 0 ? 0 : 1;
    if (mode == "packets" && argc == 3) return packets(argv[2]);
    if (mode == "extract" && argc == 5) return extract(argv[2], std::stoul(argv[3]), std::stoul(argv[4]));
    if (mode == "info" && argc == 3) return info(argv[2]);
    if (mode == "describe" && argc == 3) return describe(argv[2]);
    std::fputs(
        "usage: vexo_floor --version | packets FILE | extract FILE SEG STREAM | info FILE | describe SAMPLES_DIR\n",
        stderr);
    return 2;
}
