// -q/--quiet and -v/--verbose, alike on every command: how much the tool says on the standard error
// besides its errors and warnings, which are always said.
#pragma once

#include <string_view>

#include <CLI/CLI.hpp>

namespace vexo::cli {

enum class Verbosity { Quiet, Normal, Verbose };

// Adds both options to a command; they exclude each other. One command runs in a process: the
// level is the process's.
void addVerbosityOptions(CLI::App& command);
[[nodiscard]] Verbosity verbosity();

// "vexo: TEXT": what a command did or does (a summary, a transcoding), unless --quiet.
void notice(std::string_view text);
// "vexo: TEXT": what was read and written, only with --verbose.
void detail(std::string_view text);

}  // namespace vexo::cli
