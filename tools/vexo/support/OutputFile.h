// A file the tool writes, replaced only when it is complete: the bytes go to a temporary file beside
// the output (beside the file a symbolic link names), which commit() renames over the output. A run that
// fails or is interrupted leaves an output that was there as it was, and no partial file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vexo::cli {

// A file by device and inode, symbolic links followed; none when there is no such file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
std::optional<FileIdentity> identityOf(const std::string& path);

class OutputFile {
public:
    // Prepares to write path. Refuses one that is any of inputs (the same file by identity), a directory,
    // or one whose folder cannot take a new file; reason() says why. An output that exists and is not a
    // regular file (a device, a FIFO) cannot be replaced and is written in place. Through a symbolic link
    // the file it names is written, also when that file does not exist yet; the link stays. With folder,
    // the file written must lie inside that folder: a link that leads out of it is refused.
    OutputFile(std::string path, const std::vector<FileIdentity>& inputs = {}, const std::string& folder = {});
    ~OutputFile();  // without commit(): the temporary file is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    [[nodiscard]] bool ok() const { return file_ != nullptr && reason_.empty(); }
    // Why the output cannot be (or was not) written: "cannot write: No space left on device".
    [[nodiscard]] const std::string& reason() const { return reason_; }
    [[nodiscard]] const std::string& path() const { return path_; }
    // Where the bytes go until commit(), for a writer that takes a path or a stream of its own.
    [[nodiscard]] const std::string& writingPath() const { return writing_; }
    [[nodiscard]] std::FILE* stream() const { return file_; }

    // False, with reason(), at the first write that fails; later writes do nothing.
    bool write(std::span<const std::byte> bytes);
    // Flushes the bytes to the disk; false with reason() when that failed. A writer of several outputs
    // that belong together finishes them all before it commits any.
    bool finish();
    // Finishes and puts the file in place; false with reason() when any step failed, and then the output
    // is as it was.
    bool commit();
    // Gives up: the temporary file is removed.
    void abandon();

private:
    void fail(int error);

    std::string path_;
    std::string target_;   // the file replaced: path_, or the file a link names
    std::string writing_;  // the temporary file, or target_ when written in place
    bool inPlace_ = false;
    bool finished_ = false;
    bool committed_ = false;
    mode_t mode_ = 0;
    std::FILE* file_ = nullptr;
    int registration_ = -1;
    std::string reason_;
};

}  // namespace vexo::cli
