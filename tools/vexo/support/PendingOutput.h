// An output written under a temporary name beside it and renamed into place only when complete, so that
// a failed or interrupted run leaves no partial file and changes nothing that was there.
#pragma once

#include <optional>
#include <string>

namespace vexo::cli {

class PendingOutput {
public:
    // Creates the temporary file beside path; ok() says whether that worked, reason() why not.
    explicit PendingOutput(std::string path);
    ~PendingOutput();  // without commit(): the temporary file is removed
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    [[nodiscard]] bool ok() const { return reason_.empty(); }
    [[nodiscard]] const std::string& reason() const { return reason_; }
    [[nodiscard]] const std::string& path() const { return path_; }
    // Where a writer puts the bytes until commit().
    [[nodiscard]] const std::string& writingPath() const { return writing_; }
    // Renames the temporary file over the output; false with reason() when that fails.
    bool commit();

private:
    std::string path_;
    std::string writing_;
    std::string reason_;
    bool committed_ = false;
};

// Whether two paths name one file (links followed); false when either does not exist.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace vexo::cli
