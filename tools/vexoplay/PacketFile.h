// A file of subtitle packets for feeding the subtitle decoder without a media file:
//
//   "VXPK", then per packet: its length L (u32, little-endian) and its L bytes, to the end of the file.
//
// Each packet is what a subtitle chunk holds (time range text, subpicture header, coded fields); the
// player appends the frame size and times each sample from its time range, as the demultiplexer does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vexo::play {

inline constexpr char kPacketFileMagic[4] = {'V', 'X', 'P', 'K'};
// A packets file is a test fixture: anything bigger is refused before it is read.
inline constexpr std::uint64_t kMaxPacketFileSize = 64u << 20;

struct PacketFileError {
    std::size_t offset = 0;  // where the fault is
    std::string reason;
};

// Views into `file`, in file order.
using PacketList = std::vector<std::span<const std::byte>>;

std::variant<PacketList, PacketFileError> parsePacketFile(std::span<const std::byte> file);
std::vector<std::byte> writePacketFile(const std::vector<std::vector<std::byte>>& packets);

}  // namespace vexo::play
