// The subpicture decoder on arbitrary packets: it must stay inside the packet and the output buffer, and
// its bitmap is the one of the rule read a nibble at a time.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "subtitle/SubpictureDecoder.h"
#include "subtitle/SubtitlePacket.h"

#include "../tests/subtitle/ReferenceSubpictureDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto header = vexo::unpackSubpictureHeader(std::span(reinterpret_cast<const std::byte*>(data), size));
    if (!header) return 0;
    // A fixed output buffer keeps every run fast; larger bitmaps take the refusal path.
    static std::vector<std::byte> out(1u << 18);
    const auto written = vexo::decodeSubpicture(*header, out);
    const std::size_t needed = vexo::decodedSubpictureSize(header->width, header->height);
    if (written.has_value() != (needed <= out.size())) std::abort();
    if (written && *written != needed) std::abort();
    if (written && header->width % 2 == 1 && header->height % 2 == 1 && needed > 0 &&
        (std::to_integer<unsigned>(out[needed - 1]) & 0x0F) != 0)
        std::abort();  // the padding nibble of an odd pixel count stays 0
    if (written) {
        const std::vector<std::byte> expected = vexo::reference::decodeSubpicture(*header);
        if (!std::equal(expected.begin(), expected.end(), out.begin())) std::abort();
    }
    return 0;
}
