/*
 * Turns a stream's raw format block into GStreamer caps. The block is read into a record and
 * copied into gst-riff's structure, and gst-riff picks the media type; video whose first chunk is
 * MPEG-4 skips that step. When gst-riff knows no type, a fallback type stands in. No state is kept
 * between calls, and the caller owns the returned caps.
 */
#include "gst/Caps.h"

#include <gst/riff/riff-media.h>

#include <string>

#include "container/Records.h"
#include "gst/FormatBlocks.h"
#include "support/MediaTime.h"

namespace vexo::gst {

namespace {

// The bytes are copied, so the buffer may outlive the span. The caller owns the one reference;
// null stands for no extra data.
GstBuffer* bufferOf(std::span<const std::byte> bytes) {
    if (bytes.empty()) return nullptr;
    return gst_buffer_new_memdup(bytes.data(), bytes.size());
}

// The rate is units per second over units per frame: 400000 gives 10000000/400000, or 25 frames a
// second. A duration too large for a gint is left out rather than truncated.
void addFrameRate(GstCaps* caps, std::int64_t frameDuration) {
    if (frameDuration <= 0 || frameDuration > G_MAXINT) return;
    gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, static_cast<gint>(kUnitsPerSecond),
                        static_cast<gint>(frameDuration), nullptr);
}

}  // namespace

GstCaps* videoCaps(std::span<const std::byte> format, std::int64_t frameDuration,
                   std::span<const std::byte> firstChunk) {
    const std::optional<BitmapInfoHeader> header = readRecord<BitmapInfoHeader>(format);
    if (!header) return gst_caps_new_empty_simple(kOwnVideoMediaType);
    const std::int32_t width = header->width;
    const std::int32_t height = header->height < 0 ? -header->height : header->height;
    GstCaps* caps = nullptr;
    // Our own codes carry an MPEG-4 Part 2 stream when the authoring encoded real pictures.
    if (isMpeg4VisualStream(firstChunk)) {
        caps = gst_caps_new_simple("video/mpeg", "mpegversion", G_TYPE_INT, 4, "systemstream", G_TYPE_BOOLEAN, FALSE,
                                   nullptr);
    } else {
        gst_riff_strf_vids strf{};
        strf.size = header->size;
        strf.width = static_cast<guint32>(header->width);
        strf.height = static_cast<guint32>(header->height);
        strf.planes = header->planes;
        strf.bit_cnt = header->bitCount;
        strf.compression = header->compression.toU32LE();
        strf.image_size = header->sizeImage;
        strf.xpels_meter = static_cast<guint32>(header->xPelsPerMeter);
        strf.ypels_meter = static_cast<guint32>(header->yPelsPerMeter);
        strf.num_colors = header->clrUsed;
        strf.imp_colors = header->clrImportant;
        // What follows the header is the codec's own data. Caps that carry it hold their own
        // reference, so ours is dropped after the call.
        GstBuffer* extra = bufferOf(format.subspan(BitmapInfoHeader::kSize));
        caps = gst_riff_create_video_caps(strf.compression, nullptr, &strf, extra, nullptr, nullptr);
        if (extra) gst_buffer_unref(extra);
    }
    if (!caps) {
        // The code as text for the caps, its unprintable bytes replaced.
        std::string code = header->compression.str();
        // Where char is signed, a byte from 0x80 up is negative and fails the first test; where it
        // is unsigned, it fails the second.
        for (char& c : code)
            if (c < 0x20 || c > 0x7E) c = '?';
        caps = gst_caps_new_simple(kOwnVideoMediaType, "format", G_TYPE_STRING, code.c_str(), nullptr);
    }
    // A negative height marks rows stored top down; caps want the plain size, so -480 goes in as
    // 480.
    if (width > 0 && height > 0)
        gst_caps_set_simple(caps, "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
    addFrameRate(caps, frameDuration);
    return caps;
}

GstCaps* audioCaps(std::span<const std::byte> format) {
    const std::optional<WaveFormatEx> wave = readRecord<WaveFormatEx>(format);
    if (!wave) return gst_caps_new_empty_simple("audio/x-unknown");
    gst_riff_strf_auds strf{};
    strf.format = wave->formatTag;
    strf.channels = wave->channels;
    strf.rate = wave->samplesPerSec;
    strf.av_bps = wave->avgBytesPerSec;
    strf.blockalign = wave->blockAlign;
    strf.bits_per_sample = wave->bitsPerSample;
    GstBuffer* extra = bufferOf(waveFormatExtra(format));
    gint reorder[18] = {};
    GstCaps* caps = gst_riff_create_audio_caps(wave->formatTag, nullptr, &strf, extra, nullptr, nullptr, reorder);
    if (extra) gst_buffer_unref(extra);
    // The tag is kept as a number, so the format can still be told from the caps.
    if (!caps)
        caps = gst_caps_new_simple("audio/x-unknown", "format-tag", G_TYPE_INT, static_cast<gint>(wave->formatTag),
                                   nullptr);
    return caps;
}

GstCaps* subtitleCaps() { return gst_caps_new_empty_simple(kSubtitleMediaType); }

}  // namespace vexo::gst
