// The synchronous reader over a file on disk, for the tool.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "container/SyncReader.h"

namespace vexo::cli {

class FileReader final : public SyncReader {
public:
    // Opens the file; ok() says whether that worked and error() why not.
    explicit FileReader(const std::string& path);

    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] std::uint64_t size() const { return size_; }

    HResult syncRead(std::uint64_t position, std::span<std::byte> buffer) override;
    HResult length(std::uint64_t& total) override;

private:
    std::ifstream file_;
    std::uint64_t size_ = 0;
    bool ok_ = false;
    std::string error_;
};

}  // namespace vexo::cli
