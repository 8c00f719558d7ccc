// The subtitle step of delivery on arbitrary chunks and inputs. The first 16 bytes choose the inputs:
// flags, the output buffer size, the frame size, the offsets; the rest is the chunk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "subtitle/SubtitlePacket.h"
#include "support/ByteReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexo::ByteReader in(data, size);
    const auto flags = in.readU8();
    const auto bufferSize = in.readU16LE();
    const auto width = in.readI16LE();
    const auto height = in.readI16LE();
    const auto offset = in.readI32LE();
    const auto video = in.readI32LE();
    const auto entry = in.readU8();
    // The fields take 1 + 2 + 2 + 2 + 4 + 4 + 1 = 16 bytes, and a shorter input ends here. The
    // test asks whether a field was read, not whether it is zero: a buffer size of 0 goes on.
    if (!flags || !bufferSize || !width || !height || !offset || !video || !entry) return 0;

    vexo::SubtitleStepInput input;
    input.packet = in.rest();
    input.entry = *entry;
    if (*flags & 1) input.formatFrameSize = vexo::FrameSize{*width, *height};
    input.menuSegment = (*flags & 2) != 0;
    // The offset is widened before the multiplication, since a 32-bit value times 1000 can exceed
    // 32 bits.
    input.playbackStartOffset = std::int64_t{*offset} * 1000;
    input.videoLastSampleTime = *video;

    std::vector<std::byte> out(*bufferSize);
    const vexo::SubtitleStep step = vexo::prepareSubtitleSample(input, out);
    if (step.outcome != vexo::SubtitleStep::Outcome::Deliver) return 0;
    const std::size_t l = input.packet.size();
    if (step.sample.length != l + vexo::kSubtitleTrailerSize || step.sample.length > out.size()) std::abort();
    // The bytes after the time range must arrive unchanged, while those within it are not
    // compared. The minimum handles short packets: with 10 bytes both pointers stop at 10 and
    // nothing is compared.
    if (std::memcmp(out.data() + std::min(l, vexo::kTimeRangeLength),
                    input.packet.data() + std::min(l, vexo::kTimeRangeLength),
                    l - std::min(l, vexo::kTimeRangeLength)) != 0)
        std::abort();
    // A delivered sample spans exactly one unit of media time.
    if (step.sample.mediaEnd != step.sample.mediaStart + 1) std::abort();
    return 0;
}
