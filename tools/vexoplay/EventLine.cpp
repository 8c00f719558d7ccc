/*
 * Turns a recorded event into one line of twelve tab-separated columns, with a checksum standing
 * for a sample's bytes. eventLine() picks the columns by the kind of event, column() and flag()
 * word the single values, and join() puts them together. Every kind must pass the same number of
 * columns, or readers of the listing would find values in the wrong place.
 */
#include "EventLine.h"

#include <array>
#include <cstdio>
#include <optional>

namespace vexo::play {

namespace {

// Each entry is the remainder of one byte value after eight shifts, worked out at compile time, so
// crc32() needs one lookup a byte.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

// An absent time gives "-", which keeps it apart from a real time of 0.
template <typename T>
std::string column(const std::optional<T>& value) {
    return value ? std::to_string(*value) : std::string("-");
}

std::string flag(bool value) { return value ? "1" : "0"; }

std::string join(std::initializer_list<std::string> columns) {
    std::string line;
    for (const std::string& c : columns) {
        // The test looks at the text so far, so the first column must not be empty, or its tab
        // would be lost.
        if (!line.empty()) line += '\t';
        line += c;
    }
    return line;
}

}  // namespace

std::uint32_t crc32(std::span<const std::byte> bytes) {
    // Starting from all ones makes leading zero bytes count. With the inversion at the end, empty
    // input gives 0, printed as 00000000.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::byte b : bytes) c = kCrcTable[(c ^ std::to_integer<std::uint32_t>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string eventLine(std::string_view renderer, const RecordedEvent& e) {
    using Kind = RecordedEvent::Kind;
    const std::string name(renderer);
    const std::string none = "-";
    switch (e.kind) {
    case Kind::EndOfStream: return join({name, "eos", none, none, none, none, none, none, none, none, none, none});
    case Kind::BeginFlush:
        return join({name, "beginflush", none, none, none, none, none, none, none, none, none, none});
    case Kind::EndFlush: return join({name, "endflush", none, none, none, none, none, none, none, none, none, none});
    case Kind::NewSegment: {
        char rate[32];
        // %g drops trailing zeros: a rate of 1.0 prints as 1 and 0.5 as 0.5.
        std::snprintf(rate, sizeof(rate), "%g", e.rate);
        return join({name, "newsegment", std::to_string(e.segmentStart), std::to_string(e.segmentStop), none, none,
                     none, none, none, none, rate, none});
    }
    case Kind::Sample: break;
    }
    char crc[16];
    std::snprintf(crc, sizeof(crc), "%08lx",
                  static_cast<unsigned long>(crc32(std::as_bytes(std::span<const BYTE>(e.bytes)))));
    // The typechanged flag is 1 when the sample came with a media type, whatever that type holds.
    return join({name, "sample", column(e.start), column(e.stop), column(e.mediaStart), column(e.mediaStop),
                 flag(e.sync), flag(e.discontinuity), flag(e.preroll), flag(e.mediaType.has_value()),
                 std::to_string(e.bytes.size()), crc});
}

}  // namespace vexo::play
