#include "support/FileReader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

namespace vexo::cli {

FileReader::FileReader(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error_ = "cannot open: it is a directory";
        return;
    }
    file_.open(path, std::ios::binary);
    if (!file_) {
        error_ = std::string("cannot open: ") + std::strerror(errno);
        return;
    }
    file_.seekg(0, std::ios::end);
    const auto end = file_.tellg();
    if (end < 0) {
        error_ = "cannot open: its size cannot be had";
        return;
    }
    size_ = static_cast<std::uint64_t>(end);
    ok_ = true;
}

HResult FileReader::syncRead(std::uint64_t position, std::span<std::byte> buffer) {
    if (!ok_) return kE_FAIL;
    if (position >= size_) return buffer.empty() ? kS_OK : kS_FALSE;
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(position));
    const std::uint64_t n = std::min<std::uint64_t>(buffer.size(), size_ - position);
    file_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(n));
    if (static_cast<std::uint64_t>(file_.gcount()) != n) return kE_FAIL;
    return n == buffer.size() ? kS_OK : kS_FALSE;
}

HResult FileReader::length(std::uint64_t& total) {
    if (!ok_) return kE_FAIL;
    total = size_;
    return kS_OK;
}

}  // namespace vexo::cli
