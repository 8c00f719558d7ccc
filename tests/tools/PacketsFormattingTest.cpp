// `vexo packets` formats its lines itself; they must stay byte for byte what per-column stream
// formatting gave, for every form a column takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iomanip>
#include <sstream>
#include <string_view>

#include "RichFile.h"
#include "ToolRunner.h"
#include "container/SegmentHeader.h"
#include "subtitle/SubtitlePacket.h"

namespace vexo::tooltest {
namespace {

std::vector<std::byte> bytesOf(std::string_view text, std::size_t padding = 0) {
    // Made at its full size at once: gcc 12 at -O3 warns of a bound it invents for the growth of a vector.
    std::vector<std::byte> bytes(text.size() + padding, std::byte{0x5A});
    std::transform(text.begin(), text.end(), bytes.begin(), [](char c) { return static_cast<std::byte>(c); });
    return bytes;
}

// 100-ns units as seconds with seven decimals, through the stream's own fixed formatting.
std::string seconds(std::int64_t units) {
    std::ostringstream text;
    text << (units < 0 ? "-" : "") << std::llabs(units) / 10'000'000 << '.' << std::setw(7) << std::setfill('0')
         << std::llabs(units) % 10'000'000;
    return text.str();
}

// The listing of every segment written, formatted one column at a time through a stream.
std::string streamFormattedListing(const FileWriter& file) {
    const std::span<const std::byte> bytes = file.bytes();
    MemoryReader reader(bytes);
    std::ostringstream out;
    out << "segment\tstream\tkind\tentry\tposition\tlength\tkey\tframe\tstart\tend\tstart_time\tend_time\n";
    for (std::size_t n = 0; n < file.segments().size(); ++n) {
        SegmentHeader h;
        EXPECT_EQ(h.parse(file.segments()[n].start, reader), kS_OK);
        for (std::size_t i = 0; i < h.streamCount(); ++i) {
            const StreamIndex& index = h.index(i);
            const StreamKind kind = h.kind(i);
            for (std::size_t e = 0; e < index.entryCount(); ++e) {
                const std::uint64_t position = *h.chunkDataPosition(i, e);
                const std::uint64_t length = *index.length(e);
                out << n << '\t' << i << '\t'
                    << (kind == StreamKind::Video   ? "video"
                        : kind == StreamKind::Audio ? "audio"
                                                    : "subtitle")
                    << '\t' << e << '\t' << position << '\t' << length << '\t' << (index.isKey(e) ? 1 : 0) << '\t';
                if (kind != StreamKind::Subtitle) {
                    out << "-\t-\t-\t-\t-\n";
                    continue;
                }
                out << index.frameNumbers()[e];
                const std::size_t wanted = std::min<std::size_t>(length, kTimeRangeLength);
                if (position + wanted > bytes.size()) {
                    out << "\t-\t-\t-\t-\n";
                    continue;
                }
                const TimeRange t =
                    timeRangeToTimes(std::string_view(reinterpret_cast<const char*>(bytes.data() + position), wanted));
                out << '\t' << t.start << '\t' << t.end << '\t' << seconds(t.start) << '\t' << seconds(t.end) << '\n';
            }
        }
    }
    return out.str();
}

TEST(PacketsFormatting, EveryColumnFormIsWhatStreamFormattingGave) {
    FileWriter file;
    SegmentWriter feature;
    feature.addStream(videoStream(FourCC("VEXO"), 720, 480));
    feature.addStream(audioStream(pcmFormat(2, 48000)));
    feature.addStream(subtitleStream(720, 480));
    // Time ranges that read as negative, as clamped large values, as nothing (an empty or short packet,
    // text that is no time) and as a plain range.
    const std::array<std::vector<std::byte>, 7> packets = {
        subtitlePacket("[00:00:01.500-00:00:04.000]", 6),
        subtitlePacket("[-1:-2:-3.-4--5:-6:-7.-8]  ", 2),
        subtitlePacket("[596524:00:00.000-0:0:0.0] ", 1),
        std::vector<std::byte>{},
        bytesOf("[00:00:0"),
        bytesOf("no time range here at all!!", 40),
        subtitlePacket("[99:59:59.999-4294967295:0:0", 0),
    };
    for (std::size_t f = 0; f < 40; ++f) {
        // Lengths of one to four digits, and key and non-key entries.
        feature.addMediaChunk(0, ChunkType::CompressedVideo, bytesOf("v", f * f * 7), f % 5 == 0);
        feature.addMediaChunk(1, ChunkType::Audio, bytesOf("a", 417 + f % 2), f % 2 == 0,
                              f % 3 == 0 ? ChunkIdForm::Reversed : ChunkIdForm::Normal);
        if (f % 5 == 1) feature.addMediaChunk(2, ChunkType::Subtitle, packets[f / 5 % packets.size()], f % 2 == 1);
    }
    file.addSegment(feature);
    SegmentWriter menu = SegmentWriter::menuSegment();
    menu.addStream(videoStream(FourCC("VEX5"), 720, 480));
    menu.addStream(subtitleStream(720, 480));
    menu.addMediaChunk(0, ChunkType::CompressedVideo, bytesOf("m", 31), true);
    menu.addMediaChunk(1, ChunkType::Subtitle, subtitlePacket(kDefaultTimeRange, 1), true);
    file.addSegment(menu);

    TempDir dir;
    const std::string path = dir.file("forms.avi");
    writeBytes(path, file.bytes());
    const ToolResult r = runVexo({"packets", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, streamFormattedListing(file));
    const auto negative =
        std::adjacent_find(r.out.begin(), r.out.end(), [](char a, char b) { return a == '-' && b >= '0' && b <= '9'; });
    EXPECT_NE(negative, r.out.end()) << "no negative time among the lines";
}

}  // namespace
}  // namespace vexo::tooltest
