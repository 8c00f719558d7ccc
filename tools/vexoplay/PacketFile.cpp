/*
 * Reads and writes packets files, one length-prefixed record after another. Parsing yields views
 * into the caller's bytes, which must outlive the list, or else the first fault with its offset; a
 * file of nothing but the magic is a valid, empty list.
 */
#include "PacketFile.h"

#include "support/ByteReader.h"
#include "support/ByteWriter.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace vexo::play {

std::variant<PacketList, PacketFileError> parsePacketFile(std::span<const std::byte> file) {
    ByteReader in(file);
    const auto magic = in.readBytes(sizeof(kPacketFileMagic));
    if (!magic || std::memcmp(magic->data(), kPacketFileMagic, sizeof(kPacketFileMagic)) != 0)
        return PacketFileError{0, "not a packets file (no \"VXPK\" at its start)"};
    PacketList packets;
    while (!in.atEnd()) {
        // Taken before the length is read, so both errors point at the start of the record: offset
        // 4 for a fault in the first packet.
        const std::size_t at = in.position();
        const auto length = in.readU32LE();
        if (!length) return PacketFileError{at, "packet length cut short"};
        const auto packet = in.readBytes(*length);
        if (!packet)
            return PacketFileError{at, "packet of " + std::to_string(*length) + " bytes runs past the end of the file"};
        packets.push_back(*packet);
    }
    return packets;
}

std::vector<std::byte> writePacketFile(const std::vector<std::vector<std::byte>>& packets) {
    ByteWriter out;
    out.writeBytes(std::string_view(kPacketFileMagic, sizeof(kPacketFileMagic)));
    for (const auto& packet : packets) {
        if (packet.size() > UINT32_MAX) throw std::length_error("packet too long for a packets file");
        out.writeU32LE(static_cast<std::uint32_t>(packet.size()));
        out.writeBytes(packet);
    }
    return out.take();
}

}  // namespace vexo::play
