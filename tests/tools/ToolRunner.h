// Runs the built vexo binary and keeps what it printed and its exit status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vexo::tooltest {

struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
    long peakKilobytes = 0;  // the process's largest resident size, from runVexoLimited
};

// A fresh folder for one test's files, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] std::string file(const std::string& name) const { return (path_ / name).string(); }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Arguments are passed to the shell quoted.
ToolResult runVexo(const std::vector<std::string>& args);
// With variables of the environment set for it: "NAME=value" each.
ToolResult runVexo(const std::vector<std::string>& args, const std::vector<std::string>& environment);

// What the tool runs under in runVexoLimited.
struct RunLimits {
    std::optional<std::uint64_t> fileSize;      // RLIMIT_FSIZE, bytes
    bool ignoreFileSizeSignal = false;          // SIGXFSZ ignored, as a shell may leave it
    unsigned deadlineSeconds = 60;              // then SIGALRM ends it: a hang fails the test instead of stalling it
    std::optional<std::string> standardOutput;  // a file to write the standard output to (/dev/full) instead of out
    std::optional<std::uint64_t> addressSpace;  // RLIMIT_AS, bytes: a memory limit the tool meets
};
// A status of 128 + N when the tool was ended by signal N.
ToolResult runVexoLimited(const std::vector<std::string>& args, const RunLimits& limits);

void writeBytes(const std::string& path, std::span<const std::byte> bytes);
std::vector<std::byte> readBytes(const std::string& path);

}  // namespace vexo::tooltest
