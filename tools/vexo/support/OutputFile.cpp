#include "support/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>

#include "support/Diagnostics.h"
#include "support/Verbosity.h"

namespace vexo::cli {

namespace {

// The temporary files being written, for a signal handler to remove: a fixed table, as the handler may
// neither allocate nor lock. The tool has at most two outputs open at once (subs: the index and a picture).
struct PendingFile {
    std::atomic<bool> active{false};
    char path[PATH_MAX] = {};
};
std::array<PendingFile, 8> pendingFiles;

extern "C" void removePendingFilesAndStop(int signal) {
    for (PendingFile& pending : pendingFiles) {
        if (pending.active.load()) ::unlink(pending.path);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void installSignalHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // A file size limit is then a write that fails and is reported, not a death that leaves a temporary file.
    ::signal(SIGXFSZ, SIG_IGN);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;  // as nohup left it
        struct sigaction action {};
        action.sa_handler = removePendingFilesAndStop;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

int registerPending(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;  // written all the same, only not removed on a signal
    for (std::size_t i = 0; i < pendingFiles.size(); ++i) {
        PendingFile& pending = pendingFiles[i];
        if (pending.active.load()) continue;
        std::memcpy(pending.path, path.c_str(), path.size() + 1);
        pending.active.store(true);
        return static_cast<int>(i);
    }
    return -1;
}

void unregisterPending(int registration) {
    if (registration >= 0) pendingFiles[static_cast<std::size_t>(registration)].active.store(false);
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The longest file name part kept in a temporary file's name, leaving room for the rest under NAME_MAX.
constexpr std::size_t kMaxTempStem = 200;
constexpr const char* kLeavesTheFolder = "cannot write: it is a symbolic link that leads out of the output folder";
// As the system's own limit on links followed in one path.
constexpr int kMaxLinks = 40;

// The path that a chain of symbolic links ends at (path itself when it is no link); none with errno set
// when the chain cannot be followed.
std::optional<std::filesystem::path> endOfLinks(std::filesystem::path path) {
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        const std::filesystem::path next = std::filesystem::read_symlink(path, ec);
        if (ec) {
            errno = ec.value();
            return std::nullopt;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    errno = ELOOP;
    return std::nullopt;
}

// Whether path, once its existing part is resolved, lies inside folder.
bool liesInside(const std::filesystem::path& path, const std::string& folder) {
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::canonical(folder, ec);
    if (ec) return false;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    const auto [rootEnd, realAt] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    return rootEnd == root.end() && realAt != real.end();
}

}  // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

OutputFile::OutputFile(std::string path, const std::vector<FileIdentity>& inputs, const std::string& folder)
    : path_(std::move(path)) {
    installSignalHandlers();
    struct stat st {};
    const bool replacing = ::stat(path_.c_str(), &st) == 0;
    if (replacing) {
        for (const FileIdentity& input : inputs) {
            if (input == FileIdentity{st.st_dev, st.st_ino}) {
                reason_ = "cannot write: it is the file being read";
                return;
            }
        }
        if (S_ISDIR(st.st_mode)) {
            reason_ = systemReason("cannot write", EISDIR);
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            if (!folder.empty() && !liesInside(path_, folder)) {
                reason_ = kLeavesTheFolder;
                return;
            }
            // A device or a FIFO is the user's way to take the bytes as they come.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0 || (file_ = ::fdopen(fd, "wb")) == nullptr) {
                reason_ = systemReason("cannot write", errno);
                if (fd >= 0) ::close(fd);
                return;
            }
            inPlace_ = true;
            target_ = writing_ = path_;
            return;
        }
        // A file its owner made read-only stays so, as when it would be opened for writing.
        if (::access(path_.c_str(), W_OK) != 0) {
            reason_ = systemReason("cannot write", errno);
            return;
        }
        // Through a link, the file it names is replaced; the link stays.
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::canonical(path_, ec);
        target_ = ec ? path_ : real.string();
        mode_ = st.st_mode & 0777;
    } else if (errno == ENOENT) {
        // A link to a file not made yet: that file is made, and the link stays.
        const auto end = endOfLinks(path_);
        if (!end) {
            reason_ = systemReason("cannot write", errno);
            return;
        }
        target_ = end->string();
        mode_ = newFileMode();
    } else {
        reason_ = systemReason("cannot write", errno);
        return;
    }
    if (!folder.empty() && !liesInside(target_, folder)) {
        reason_ = kLeavesTheFolder;
        return;
    }

    const std::filesystem::path target(target_);
    std::string stem = target.filename().string();
    if (stem.size() > kMaxTempStem) stem.resize(kMaxTempStem);
    std::string temp = (target.parent_path() / ("." + stem + ".vexo-XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        reason_ = systemReason("cannot write", errno);
        return;
    }
    writing_ = temp;
    registration_ = registerPending(writing_);
    // The new file gets the old one's permissions and, where allowed, its owner.
    ::fchmod(fd, mode_);
    if (replacing && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        [[maybe_unused]] const int ignored = ::fchown(fd, st.st_uid, st.st_gid);
    }
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        fail(errno);
        ::close(fd);
        abandon();
    }
}

OutputFile::~OutputFile() { abandon(); }

void OutputFile::fail(int error) {
    if (reason_.empty()) reason_ = systemReason("cannot write", error != 0 ? error : EIO);
}

bool OutputFile::write(std::span<const std::byte> bytes) {
    if (!ok()) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        fail(errno);
        return false;
    }
    return true;
}

bool OutputFile::finish() {
    if (finished_) return reason_.empty();
    if (!ok()) {
        abandon();
        return false;
    }
    finished_ = true;
    errno = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_)) fail(errno);
    // A device cannot be synced, and need not be.
    if (reason_.empty() && !inPlace_ && ::fsync(::fileno(file_)) != 0) fail(errno);
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) fail(errno);
    if (!reason_.empty()) {
        abandon();
        return false;
    }
    return true;
}

bool OutputFile::commit() {
    if (!finish()) return false;
    if (!inPlace_ && ::rename(writing_.c_str(), target_.c_str()) != 0) {
        fail(errno);
        abandon();
        return false;
    }
    unregisterPending(registration_);
    registration_ = -1;
    writing_.clear();
    committed_ = true;
    if (verbosity() == Verbosity::Verbose) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(target_, ec);
        detail(path_ + ": written" + (ec ? std::string() : ", " + std::to_string(size) + " bytes"));
    }
    return true;
}

void OutputFile::abandon() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!inPlace_ && !writing_.empty()) ::unlink(writing_.c_str());
    writing_.clear();
    unregisterPending(registration_);
    registration_ = -1;
    if (!committed_ && reason_.empty()) reason_ = "not written";
}

}  // namespace vexo::cli
