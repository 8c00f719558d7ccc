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
    const gsize copied = gst_buffer_extract(data, 0, buffer.data(), buffer.size());
    gst_buffer_unref(data);
    return copied == buffer.size() ? kS_OK : kS_FALSE;
}

HResult PadReader::length(std::uint64_t& total) {
    if (!length_) {
        gint64 bytes = 0;
        if (!gst_pad_peer_query_duration(pad_, GST_FORMAT_BYTES, &bytes) || bytes < 0) return kE_FAIL;
        length_ = static_cast<std::uint64_t>(bytes);
    }
    total = *length_;
    return kS_OK;
}

HResult TypeFindReader::syncRead(std::uint64_t position, std::span<std::byte> buffer) {
    if (buffer.empty()) return kS_OK;
    if (position > static_cast<std::uint64_t>(std::numeric_limits<gint64>::max()) ||
        buffer.size() > std::numeric_limits<guint>::max())
        return kE_FAIL;
    const guint8* data = gst_type_find_peek(find_, static_cast<gint64>(position), static_cast<guint>(buffer.size()));
    if (!data) return kE_FAIL;
    std::memcpy(buffer.data(), data, buffer.size());
    return kS_OK;
}

HResult TypeFindReader::length(std::uint64_t& total) {
    const guint64 bytes = gst_type_find_get_length(find_);
    if (bytes == 0) return kE_FAIL;
    total = bytes;
    return kS_OK;
}

}  // namespace vexo::gst
