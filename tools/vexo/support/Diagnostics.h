// The texts of the tool's diagnostics: one line each, whatever a path or a file's bytes hold.
#pragma once

#include <string>
#include <string_view>

namespace vexo::cli {

// Control characters written escaped ("\n", "\xNN"), so that a text stays on its line.
std::string oneLine(std::string_view text);

// "cannot write: No space left on device": the step and the system's reason for errno.
std::string systemReason(std::string_view step, int error);

}  // namespace vexo::cli
