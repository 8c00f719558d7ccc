// The synchronous reader over a file on disk, for the tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "container/SyncReader.h"

namespace vexo::cli {

class FileReader final : public SyncReader {
public:
    enum class Expect { AviFile, AnyFile };
    // Opens the file; ok() says whether that worked and error() why not. Only a regular file is taken:
    // a FIFO or a device could block the tool or never end. An input of the commands must begin as an AVI
    // file does, so that each of them says the same of one that does not (notAviProblem).
    explicit FileReader(const std::string& path, Expect expect = Expect::AviFile);
    ~FileReader() override;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    [[nodiscard]] bool ok() const { return fd_ >= 0; }
    [[nodiscard]] const std::string& error() const { return error_; }
    [[nodiscard]] std::uint64_t size() const { return size_; }

    HResult syncRead(std::uint64_t position, std::span<std::byte> buffer) override;
    HResult length(std::uint64_t& total) override;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::string error_;
};

// Why the file is no AVI file (notAviReason), or none when it begins as one.
std::optional<std::string> notAviProblem(SyncReader& reader);

// Reads a whole regular file of at most limit bytes into text; none on success, else why not.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit, std::string& text);

}  // namespace vexo::cli
