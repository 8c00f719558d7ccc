#include "container/SyncReader.h"

#include <algorithm>
#include <cstring>

namespace vexo {

HResult MemoryReader::syncRead(std::uint64_t position, std::span<std::byte> buffer) {
    // An empty read succeeds even past the end; any other read there leaves the buffer untouched.
    if (position >= bytes_.size()) return buffer.empty() ? kS_OK : kS_FALSE;
    const std::size_t start = static_cast<std::size_t>(position);
    const std::size_t n = std::min(buffer.size(), bytes_.size() - start);
    if (n > 0) std::memcpy(buffer.data(), bytes_.data() + start, n);
    return n == buffer.size() ? kS_OK : kS_FALSE;
}

HResult MemoryReader::length(std::uint64_t& total) {
    total = bytes_.size();
    return kS_OK;
}

ReadOutcome readAt(SyncReader& reader, std::uint64_t total, std::uint64_t position, std::span<std::byte> buffer) {
    const HResult hr = reader.syncRead(position, buffer);
    if (hr == kS_OK) return {hr, buffer.size()};
    if (hr == kS_FALSE) {
        const std::uint64_t left = total > position ? total - position : 0;
        // A short read of bytes the file had when its length was taken: the file has changed since, and
        // nothing in the buffer can be trusted to be what was asked for.
        if (left >= buffer.size()) return {hr, 0};
        return {hr, static_cast<std::size_t>(left)};
    }
    return {hr, 0};
}

}  // namespace vexo
