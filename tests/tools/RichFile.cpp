/*
 * Builds the three-segment test file and, alongside it, the list of entries a reader should find
 * in it. Each chunk goes through a Recorder, which hands it to the segment's writer and notes its
 * stream, kind, length, key flag and times. Positions are known only once the segment has been
 * added to the file, so place() fills them in afterwards and appends the entries to the list.
 * packetListing() then turns such entries into the text expected from the tool.
 */
#include "RichFile.h"

#include <cstdio>

#include <algorithm>
#include <sstream>

namespace vexo::tooltest {

namespace {

std::vector<std::byte> filled(std::size_t n, char c) { return std::vector<std::byte>(n, static_cast<std::byte>(c)); }

StreamDescription named(StreamDescription s, std::string name, bool terminate = true) {
    s.name = std::move(name);
    s.terminateName = terminate;
    return s;
}

// Adds chunks to a segment and keeps what each one is, to be matched with the layout once it is placed.
class Recorder {
public:
    Recorder(SegmentWriter& writer, std::size_t segment) : writer_(writer), segment_(segment) {}

    // The two zeros are the entry number and the position, which place() fills in. The i-th call
    // must be the segment's i-th media chunk, so no media chunk may be added to the writer
    // directly. Frame and times are given by the caller for subtitles and stay unset otherwise.
    void add(unsigned stream, ChunkType type, const std::vector<std::byte>& data, bool key,
             ChunkIdForm form = ChunkIdForm::Normal, std::optional<std::uint32_t> frame = std::nullopt,
             std::optional<std::int64_t> start = std::nullopt, std::optional<std::int64_t> end = std::nullopt) {
        writer_.addMediaChunk(stream, type, data, key, form);
        const char* kind = type == ChunkType::Audio ? "audio" : type == ChunkType::Subtitle ? "subtitle" : "video";
        pending_.push_back(
            {segment_, stream, kind, 0, 0, static_cast<std::uint32_t>(data.size()), key, frame, start, end});
    }

    // To be called once, after the last add(): the sort gives up the writing order that the
    // positions depend on.
    void place(const SegmentLayout& layout, std::vector<WrittenEntry>& out) {
        // Must come before the sort, while pending_ and layout.chunks are both in writing order.
        for (std::size_t i = 0; i < pending_.size(); ++i) pending_[i].position = layout.chunks[i].dataPosition;
        // Stable, so chunks of one stream keep their writing order, which is what numbers them.
        std::stable_sort(pending_.begin(), pending_.end(),
                         [](const WrittenEntry& a, const WrittenEntry& b) { return a.stream < b.stream; });
        std::size_t entry = 0;
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            // Counts up within a stream and restarts at 0 when the stream changes: sorted streams
            // 0, 0, 1, 1, 1 get entries 0, 1, 0, 1, 2.
            entry = (i > 0 && pending_[i].stream == pending_[i - 1].stream) ? entry + 1 : 0;
            pending_[i].entry = entry;
            out.push_back(pending_[i]);
        }
    }

private:
    SegmentWriter& writer_;
    std::size_t segment_;
    std::vector<WrittenEntry> pending_;
};

// In 100-ns units. Minutes and seconds above 59 count at face value: 356,400 + 5,940 + 99.999 =
// 362,439.999 seconds.
constexpr std::int64_t kMenuEnd = 3'624'399'990'000;  // 99:99:99.999

}  // namespace

std::vector<std::byte> subtitlePacket(std::string_view timeRange, std::size_t codedBytes) {
    std::vector<std::byte> packet;
    for (char c : timeRange) packet.push_back(static_cast<std::byte>(c));
    // The text leads and 0x11 fills the rest, both the remaining header bytes and the coded part,
    // so these packets carry a time range but no real bitmap. A 27-character range with 4 coded
    // bytes gives 57 bytes, 30 of them filler. The text must fit in 53 + codedBytes, or resize
    // cuts it.
    packet.resize(53 + codedBytes, std::byte{0x11});
    return packet;
}

RichFile makeRichFile() {
    RichFile rich;

    SegmentWriter first;
    first.addStream(named(videoStream(FourCC("VEXO"), 720, 480, 30000, 1001), "Feature;MO"));
    first.addStream(named(audioStream(pcmFormat(2, 48000)), "Main - en;02"));
    WaveFormatEx mp3;
    mp3.formatTag = 0x55;
    mp3.channels = 1;
    mp3.samplesPerSec = 22050;
    mp3.avgBytesPerSec = 4000;
    mp3.blockAlign = 1;
    const std::vector<std::byte> extra(4, std::byte{7});
    first.addStream(named(audioStream(mp3, extra), "Commentary - fr;03", false));
    first.addStream(named(subtitleStream(720, 480), "Subs - en;02"));
    first.addStream(named(subtitleStream(720, 480, FourCC("VQSB")), "Forced - de;07"));
    first.setMetadataText(u"Title=Rich");
    Recorder r0(first, 0);
    for (std::uint32_t f = 0; f < 6; ++f) {
        // Lengths run from 13 to 18, odd and even in turn; frames 0 and 3 are keys.
        r0.add(0, ChunkType::CompressedVideo, filled(13 + f, 'v'), f % 3 == 0,
               f == 2 ? ChunkIdForm::Reversed : ChunkIdForm::Normal);
        r0.add(1, ChunkType::Audio, filled(7, 'a'), true);
        r0.add(2, ChunkType::Audio, filled(5, 'b'), f == 0, ChunkIdForm::Reversed);
        if (f == 1) {
            // The frame is the number of the latest video chunk written before the subtitle, here
            // 1. The times repeat the text in 100-ns units: 1.5 seconds is 15,000,000.
            r0.add(3, ChunkType::Subtitle, subtitlePacket("[00:00:01.500-00:00:04.000]", 4), true, ChunkIdForm::Normal,
                   1, 15'000'000, 40'000'000);
        }
        if (f == 4) {
            r0.add(3, ChunkType::Subtitle, subtitlePacket("[00:01:00.000-01:00:00.250]", 3), true, ChunkIdForm::Normal,
                   4, 600'000'000, 36'002'500'000);
        }
        if (f == 2) {
            r0.add(4, ChunkType::Subtitle, subtitlePacket("[00:00:02.000-00:00:03.000]", 8), false,
                   ChunkIdForm::Reversed, 2, 20'000'000, 30'000'000);
        }
    }
    // Segments must be added in the order of the numbers given to their recorders, since that
    // number is what the listing shows.
    r0.place(rich.file.addSegment(first), rich.entries);

    SegmentWriter second;
    second.addStream(videoStream(FourCC("XVID"), 640, 360));
    std::vector<std::byte> menu = {std::byte{'M'}, std::byte{'E'}, std::byte{'N'}, std::byte{'U'},
                                   std::byte{3},   std::byte{0},   std::byte{0},   std::byte{0},
                                   std::byte{1},   std::byte{2},   std::byte{3}};
    second.addTopLevelList(FourCC("VMNU"), menu);
    second.setIndexId(FourCC("1idx"));
    Recorder r1(second, 1);
    for (int f = 0; f < 3; ++f) r1.add(0, ChunkType::CompressedVideo, filled(20 + f, 'x'), f == 0);
    r1.place(rich.file.addSegment(second), rich.entries);

    SegmentWriter third = SegmentWriter::menuSegment();
    third.addStream(videoStream(FourCC("VEX5"), 720, 480));
    third.addStream(subtitleStream(720, 480));
    Recorder r2(third, 2);
    // The order video, subtitle, video matters: a packets test patches the second index entry and
    // expects the subtitle there.
    r2.add(0, ChunkType::CompressedVideo, filled(31, 'm'), true);
    r2.add(1, ChunkType::Subtitle, subtitlePacket("[00:00:00.001-99:99:99.999]", 1), true, ChunkIdForm::Normal, 0,
           10'000, kMenuEnd);
    r2.add(0, ChunkType::CompressedVideo, filled(32, 'm'), false);
    r2.place(rich.file.addSegment(third), rich.entries);
    return rich;
}

std::string packetListing(const std::vector<WrittenEntry>& entries) {
    std::ostringstream out;
    out << "segment\tstream\tkind\tentry\tposition\tlength\tkey\tframe\tstart\tend\tstart_time\tend_time\n";
    // Writes its own leading tab, so it can follow any column; an unset value becomes "-".
    auto column = [&](const auto& value) {
        if (value) {
            out << '\t' << *value;
        } else {
            out << "\t-";
        }
    };
    for (const WrittenEntry& e : entries) {
        out << e.segment << '\t' << e.stream << '\t' << e.kind << '\t' << e.entry << '\t' << e.position << '\t'
            << e.length << '\t' << (e.key ? 1 : 0);
        column(e.frame);
        column(e.start);
        column(e.end);
        // The times again in seconds: whole seconds and seven decimals of them.
        auto seconds = [](std::int64_t units) {
            char text[40];
            // Padding to seven digits keeps small fractions right: 10,000 units give 0.0010000.
            // Units must not be negative, as the remainder would bring a sign of its own.
            std::snprintf(text, sizeof text, "%lld.%07lld", static_cast<long long>(units / 10'000'000),
                          static_cast<long long>(units % 10'000'000));
            return std::optional<std::string>(text);
        };
        column(e.start ? seconds(*e.start) : std::nullopt);
        column(e.end ? seconds(*e.end) : std::nullopt);
        out << '\n';
    }
    return out.str();
}

}  // namespace vexo::tooltest
