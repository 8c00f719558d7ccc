/*
 * Serves positioned reads from a regular file whose size is taken once, when it is opened. The
 * constructor leaves the descriptor at -1 on every failure, and the read and length calls test
 * that before they do anything. The check for an AVI start runs through the same read path as
 * later callers, and the small-file helper builds on the class with that check turned off.
 */
#include "support/FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>

#include "container/FileKind.h"
#include "support/Diagnostics.h"
#include "support/Verbosity.h"

namespace vexo::cli {

FileReader::FileReader(const std::string& path, Expect expect) {
    // Opening without waiting: a FIFO without a writer would otherwise block here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error_ = systemReason("cannot open", errno);
        return;
    }
    struct stat st {};
    // Asking the descriptor, not the path, describes the very file that was opened, even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        // The reason is made before close(), which may change errno.
        error_ = systemReason("cannot open", errno);
        ::close(fd);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        error_ = S_ISDIR(st.st_mode) ? "cannot open: it is a directory" : "cannot open: it is not a regular file";
        ::close(fd);
        return;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    // Must be set before notAviProblem(), whose reads fail while ok() is false.
    fd_ = fd;
    if (expect == Expect::AviFile) {
        if (auto problem = notAviProblem(*this)) {
            error_ = std::move(*problem);
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    detail(path + ": reading, " + std::to_string(size_) + " bytes");
}

std::optional<std::string> notAviProblem(SyncReader& reader) {
    std::uint64_t size = 0;
    if (failed(reader.length(size))) return "its length cannot be had";
    std::array<std::byte, kFileKindHeadSize> head{};
    // A file shorter than the head gives fewer bytes; just those are passed on, so the zero
    // filling is not taken for content.
    const ReadOutcome read = readAt(reader, size, 0, head);
    return notAviReason(std::span(head).first(read.bytes), size, AviStart::AnySegment);
}

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

HResult FileReader::syncRead(std::uint64_t position, std::span<std::byte> buffer) {
    if (!ok()) return kE_FAIL;
    // This also keeps size_ - position below from wrapping.
    if (position >= size_) return buffer.empty() ? kS_OK : kS_FALSE;
    // With 100 bytes in the file, 20 wanted at position 90 give n = 10: ten bytes are filled in
    // and the result is kS_FALSE.
    const std::uint64_t n = std::min<std::uint64_t>(buffer.size(), size_ - position);
    std::uint64_t done = 0;
    while (done < n) {
        // pread takes at most SSIZE_MAX bytes at a time and an offset that fits off_t.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(n - done, std::numeric_limits<ssize_t>::max()));
        const ssize_t got = ::pread(fd_, buffer.data() + done, want, static_cast<off_t>(position + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return kE_FAIL;  // an error, or the file shrank under us
        done += static_cast<std::uint64_t>(got);
    }
    return n == buffer.size() ? kS_OK : kS_FALSE;
}

HResult FileReader::length(std::uint64_t& total) {
    if (!ok()) return kE_FAIL;
    total = size_;
    return kS_OK;
}

std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit, std::string& text) {
    FileReader reader(path, FileReader::Expect::AnyFile);
    if (!reader.ok()) return reader.error();
    // Tested before the resize, so that the limit bounds the memory taken; a file of exactly limit
    // bytes passes.
    if (reader.size() > limit) {
        return "cannot read: " + std::to_string(reader.size()) + " bytes is more than the " + std::to_string(limit) +
               " bytes taken in";
    }
    text.resize(static_cast<std::size_t>(reader.size()));
    // pread leaves errno alone when it meets the end of the file, so a zero kept from here tells a
    // shortened file from a system error.
    errno = 0;
    if (reader.syncRead(0, std::as_writable_bytes(std::span(text))) != kS_OK) {
        return errno != 0 ? systemReason("cannot read", errno) : "cannot read: the file became shorter while read";
    }
    return std::nullopt;
}

}  // namespace vexo::cli
