/*
 * Gives the container code its bytes from two sources: a sink pad in pull mode and the data shown
 * to a type finder. The pad reader either copies into the caller's memory (syncRead) or lends out
 * pieces of one cached span (pull); only pull and release touch that span. Nothing here locks, so
 * the caller must keep those two from running at once.
 */
#include "gst/PadReader.h"

#include <cstring>
#include <limits>

namespace vexo::gst {

HResult PadReader::syncRead(std::uint64_t position, std::span<std::byte> buffer) {
    if (buffer.empty()) return kS_OK;
    if (buffer.size() > std::numeric_limits<guint>::max()) return kE_FAIL;
    GstBuffer* data = nullptr;
    const GstFlowReturn flow = gst_pad_pull_range(pad_, position, static_cast<guint>(buffer.size()), &data);
    if (flow == GST_FLOW_EOS) return kS_FALSE;
    if (flow != GST_FLOW_OK || !data) return kE_FAIL;
    // Near the file's end upstream may give less: with 100 bytes asked and 40 left, the first 40
    // are filled, the rest of the buffer is left as it was, and the result is kS_FALSE.
    const gsize copied = gst_buffer_extract(data, 0, buffer.data(), buffer.size());
    gst_buffer_unref(data);
    return copied == buffer.size() ? kS_OK : kS_FALSE;
}

namespace {

// Upstream's buffer of length bytes at position; none when the pull fails or gives fewer than atLeast.
GstBuffer* pullRange(GstPad* pad, std::uint64_t position, std::size_t length, std::size_t atLeast) {
    GstBuffer* data = nullptr;
    if (gst_pad_pull_range(pad, position, static_cast<guint>(length), &data) != GST_FLOW_OK || !data) return nullptr;
    if (gst_buffer_get_size(data) < atLeast) {
        gst_buffer_unref(data);
        return nullptr;
    }
    return data;
}

}  // namespace

GstBuffer* PadReader::pull(std::uint64_t position, std::size_t length) {
    if (length == 0 || length > std::numeric_limits<guint>::max()) return nullptr;
    // A chunk over 32 KiB would use up most of a span, so it is pulled alone and the cached span
    // stays.
    if (length > kReadAhead / 2) {
        GstBuffer* data = pullRange(pad_, position, length, length);
        // Upstream gave more than asked (never a file source): only what was asked goes on.
        if (data && gst_buffer_get_size(data) > length) gst_buffer_resize(data, 0, static_cast<gssize>(length));
        return data;
    }
    // Written as differences so that nothing overflows or wraps: each subtraction runs only after
    // the test that keeps it from going below zero. With a span of 65536 bytes at 1000, a chunk at
    // 61000 has offset 60000 and 5536 bytes left: 5000 fit, 6000 cause a new pull.
    const bool inSpan = span_ && position >= spanStart_ && position - spanStart_ <= spanSize_ &&
                        length <= spanSize_ - (position - spanStart_);
    if (!inSpan) {
        release();
        // The file's end cuts the span short; a chunk that reaches past it is not there whole.
        span_ = pullRange(pad_, position, kReadAhead, length);
        if (!span_) return nullptr;
        spanStart_ = position;
        spanSize_ = gst_buffer_get_size(span_);
    }
    // Only the memory is shared, not upstream's timestamps or flags. The piece holds its own
    // reference, so it outlives release.
    return gst_buffer_copy_region(span_, GST_BUFFER_COPY_MEMORY, static_cast<gsize>(position - spanStart_), length);
}

void PadReader::release() {
    if (span_) gst_buffer_unref(span_);
    span_ = nullptr;
    spanSize_ = 0;
}

HResult PadReader::length(std::uint64_t& total) {
    if (!length_) {
        gint64 bytes = 0;
        // A failure is not remembered, so the next call asks again.
        if (!gst_pad_peer_query_duration(pad_, GST_FORMAT_BYTES, &bytes) || bytes < 0) return kE_FAIL;
        length_ = static_cast<std::uint64_t>(bytes);
    }
    total = *length_;
    return kS_OK;
}

HResult TypeFindReader::syncRead(std::uint64_t position, std::span<std::byte> buffer) {
    if (buffer.empty()) return kS_OK;
    // The peek takes a signed offset and counts a negative one from the end, so a larger position
    // must not reach the cast.
    if (position > static_cast<std::uint64_t>(std::numeric_limits<gint64>::max()) ||
        buffer.size() > std::numeric_limits<guint>::max())
        return kE_FAIL;
    const guint8* data = gst_type_find_peek(find_, static_cast<gint64>(position), static_cast<guint>(buffer.size()));
    if (!data) return kE_FAIL;
    std::memcpy(buffer.data(), data, buffer.size());
    return kS_OK;
}

HResult TypeFindReader::length(std::uint64_t& total) {
    // GStreamer reports an unknown length as 0.
    const guint64 bytes = gst_type_find_get_length(find_);
    if (bytes == 0) return kE_FAIL;
    total = bytes;
    return kS_OK;
}

}  // namespace vexo::gst
