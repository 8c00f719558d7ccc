/*
 * Reserves a temporary file beside the output, then leaves the writing to others, who open it by
 * name. A commit renames it into place; otherwise the destructor removes it.
 */
#include "support/PendingOutput.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vexo::cli {

PendingOutput::PendingOutput(std::string path) : path_(std::move(path)) {
    std::error_code ec;
    if (std::filesystem::is_directory(path_, ec)) {
        reason_ = "cannot write: it is a folder";
        return;
    }
    std::string pattern = path_ + ".partial-XXXXXX";
    // mkstemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        reason_ = std::string("cannot write: ") + std::strerror(errno);
        return;
    }
    // The finished file gets the permissions an ordinary new file would, not mkstemp's owner-only ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    // Set only once the file exists, so the destructor has nothing to remove after a failed start.
    writing_ = name.data();
}

PendingOutput::~PendingOutput() {
    if (!committed_ && !writing_.empty()) std::remove(writing_.c_str());
}

bool PendingOutput::commit() {
    if (!ok()) return false;
    // After a failed rename committed_ stays false, so the destructor still removes the temporary
    // file.
    if (std::rename(writing_.c_str(), path_.c_str()) != 0) {
        reason_ = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    committed_ = true;
    return true;
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

}  // namespace vexo::cli
