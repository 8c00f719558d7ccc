#include "support/StandardOutput.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ext/stdio_sync_filebuf.h>
#include <iostream>

#include "support/Diagnostics.h"

namespace vexo::cli {

namespace {

int firstError = 0;

ssize_t writeAll(void*, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(STDOUT_FILENO, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (firstError == 0) firstError = n < 0 ? errno : EIO;
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

void installStandardOutput() {
    // A file size limit is then a write that fails with its reason, not a death by signal.
    ::signal(SIGXFSZ, SIG_IGN);
    static constexpr cookie_io_functions_t kFunctions{nullptr, writeAll, nullptr, nullptr};
    std::FILE* stream = ::fopencookie(nullptr, "w", kFunctions);
    if (stream == nullptr) return;  // the C library's own stream, without the reason
    // A terminal sees each line as it comes, as with the C library's own stream.
    std::setvbuf(stream, nullptr, ::isatty(STDOUT_FILENO) == 1 ? _IOLBF : _IOFBF, 1 << 16);
    stdout = stream;
    // Never destroyed: the library's own streams flush std::cout at exit, after the statics are gone.
    static auto* const buffer = new __gnu_cxx::stdio_sync_filebuf<char>(stream);
    std::cout.rdbuf(buffer);
}

std::optional<std::string> finishStandardOutput() {
    std::cout.flush();
    const int early = firstError;
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout) && std::cout && firstError == 0) return std::nullopt;
    const int error = early != 0 ? early : firstError != 0 ? firstError : errno;
    return error != 0 ? systemReason("cannot write", error) : std::string("cannot write");
}

}  // namespace vexo::cli
