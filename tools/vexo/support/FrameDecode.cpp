/*
 * Decodes forward from a key frame and counts pictures until the one asked for comes out. The
 * index gives the starting chunk and each chunk's place and length; these are checked against the
 * file before the bytes are read and sent. Pictures are matched to frames by count alone, so every
 * chunk, even an empty one, must account for one place in the count. A caller gets either a
 * picture or a reason, not both.
 */
#include "support/FrameDecode.h"

#include <vector>

#include "container/Records.h"
#include "media/Codecs.h"
#include "media/MediaError.h"

namespace vexo::cli {

namespace {

// No video chunk is larger than this; a larger length is a damaged index, not a reason to allocate.
constexpr std::uint64_t kMaxVideoChunk = 64u << 20;

}  // namespace

DecodedFrame decodeVideoFrame(SyncReader& reader, std::uint64_t fileSize, const SegmentHeader& h, std::size_t stream,
                              std::size_t frame) {
    DecodedFrame out;
    const auto format = readRecord<BitmapInfoHeader>(h.formatBlock(stream));
    if (h.kind(stream) != StreamKind::Video || !format) {
        out.reason = "stream " + std::to_string(stream) + " is no video stream";
        return out;
    }
    if (frame >= h.entryCount(stream)) {
        out.reason =
            "there is no frame " + std::to_string(frame) + ": the video has " + std::to_string(h.entryCount(stream));
        return out;
    }
    // Appended piece by piece: gcc 12 at -O3 takes "literal" + std::string for an overlapping copy.
    std::string compression = "\"";
    compression += printableFourCC(format->compression);
    compression += '"';
    try {
        const auto block = h.formatBlock(stream);
        // Whatever follows the fixed header is the codec's own setup data: a 56-byte block with a
        // 40-byte header leaves 16 bytes. The size test keeps subspan within the block.
        const auto extra = block.size() > BitmapInfoHeader::kSize ? block.subspan(BitmapInfoHeader::kSize)
                                                                  : std::span<const std::byte>();
        auto decoder = VideoDecoder::open(format->compression, format->width, format->height, extra);
        if (!decoder) {
            out.reason = "libavcodec cannot decode the video compression " + compression;
            return out;
        }
        const StreamIndex& index = h.index(stream);
        // Pictures come out in the order the chunks go in; an empty chunk repeats the picture before it.
        const std::size_t first = index.previousKey(frame);
        // For frame 12 with its key frame at 10, wanted is 2: chunks 10, 11 and 12 go in and the
        // third picture is taken.
        const std::size_t wanted = frame - first;
        std::size_t produced = 0;
        std::optional<RgbPicture> last;
        std::vector<std::byte> chunk;
        auto collect = [&] {
            while (auto picture = decoder->receive()) {
                if (produced++ == wanted) out.picture = std::move(picture);
            }
        };
        for (std::size_t e = first; e <= frame && !out.picture; ++e) {
            const auto position = h.chunkDataPosition(stream, e);
            const auto length = index.length(e);
            // The position is compared first, so that fileSize - *position cannot wrap; adding
            // position and length instead could overflow.
            if (!position || !length || *length > kMaxVideoChunk || *position > fileSize ||
                *length > fileSize - *position) {
                out.reason = "video chunk " + std::to_string(e) + " lies outside the file";
                return out;
            }
            if (*length == 0) {
                // Copied from the last picture without calling the decoder, but still counted, or
                // all later frames would be off by one. With no picture yet there is nothing to
                // repeat.
                if (produced++ == wanted && last) out.picture = last;
                continue;
            }
            chunk.resize(static_cast<std::size_t>(*length));
            if (readAt(reader, fileSize, *position, chunk).bytes < chunk.size()) {
                out.reason = "video chunk " + std::to_string(e) + " cannot be read";
                return out;
            }
            decoder->send(chunk);
            // One chunk may give no picture or several, so the decoder is emptied after each send.
            // Pictures before the wanted one are kept just for a following empty chunk.
            while (auto picture = decoder->receive()) {
                if (produced++ == wanted)
                    out.picture = std::move(picture);
                else
                    last = std::move(picture);
            }
        }
        if (!out.picture) {
            // A decoder may hold pictures back until it knows that no more input comes; the empty
            // send says so, and the count goes on where the loop left it.
            decoder->send({});
            collect();
        }
        if (!out.picture) out.reason = "the decoder gave no picture for frame " + std::to_string(frame);
    } catch (const MediaError& e) {
        // Drops a picture found before the error, so that a reason always means no picture.
        out.picture.reset();
        out.reason = "the video " + compression + " cannot be decoded: " + e.what();
    }
    return out;
}

}  // namespace vexo::cli
