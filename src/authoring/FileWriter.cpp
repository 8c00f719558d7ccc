/*
 * Builds a file in memory and writes it to disk in one go: addSegment and addBytes append to one
 * byte buffer, whose length is the next segment's start, so the order of calls is the layout.
 * Values known late are patched in place before writeTo.
 */
#include "authoring/FileWriter.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vexo {

// The reference points into segments_, so the next addSegment may leave it dangling.
const SegmentLayout& FileWriter::addSegment(const SegmentWriter& segment) {
    WrittenSegment written = segment.write(nextSegmentStart());
    bytes_.insert(bytes_.end(), written.bytes.begin(), written.bytes.end());
    segments_.push_back(std::move(written.layout));
    return segments_.back();
}

void FileWriter::addBytes(std::span<const std::byte> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

void FileWriter::overwrite(std::uint64_t position, std::span<const std::byte> bytes) {
    // Subtracting after the first test cannot wrap, as position + bytes.size() could.
    if (position > bytes_.size() || bytes.size() > bytes_.size() - position)
        throw std::out_of_range("FileWriter::overwrite");
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(position));
}

void FileWriter::overwriteU32LE(std::uint64_t position, std::uint32_t value) {
    const std::byte le[4] = {std::byte(value & 0xFF), std::byte((value >> 8) & 0xFF), std::byte((value >> 16) & 0xFF),
                             std::byte((value >> 24) & 0xFF)};
    overwrite(position, le);
}

void FileWriter::truncate(std::uint64_t size) {
    if (size < bytes_.size()) bytes_.resize(static_cast<std::size_t>(size));
}

bool FileWriter::writeTo(const std::string& path) const {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    if (!bytes_.empty() && std::fwrite(bytes_.data(), 1, bytes_.size(), file.get()) != bytes_.size()) return false;
    // Buffered bytes may fail only at the close; release() keeps Closer from closing twice.
    return std::fclose(file.release()) == 0;
}

}  // namespace vexo
