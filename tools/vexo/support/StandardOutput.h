// The standard output through one stream that remembers why a write failed: the C library keeps only a
// flag, and by the time the tool looks, errno says something else (or nothing).
#pragma once

#include <optional>
#include <string>

namespace vexo::cli {

// Puts stdout and std::cout on that stream; before anything is written.
void installStandardOutput();
// Flushes the standard output; the reason ("cannot write: No space left on device") when some of it did
// not arrive, none when all did.
std::optional<std::string> finishStandardOutput();

}  // namespace vexo::cli
