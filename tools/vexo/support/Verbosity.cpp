/*
 * Keeps one verbosity level for the process, set by option callbacks while the command line is
 * parsed and consulted by notice() and detail() at each call. Until then it reads as Normal.
 */
#include "support/Verbosity.h"

#include <iostream>
#include <string>

#include "support/Diagnostics.h"

namespace vexo::cli {

namespace {

Verbosity level = Verbosity::Normal;

// oneLine() is applied to the text alone; the prefix and line feed are added around it.
void say(std::string_view text) { std::cerr << "vexo: " << oneLine(text) << '\n'; }

}  // namespace

void addVerbosityOptions(CLI::App& command) {
    CLI::Option* quiet = command.add_flag_callback(
        "-q,--quiet", [] { level = Verbosity::Quiet; },
        "Say only errors and warnings on the standard error: no notices, no progress");
    CLI::Option* verbose = command.add_flag_callback(
        "-v,--verbose", [] { level = Verbosity::Verbose; },
        "Say also what is read and written, and the parsers' trace");
    quiet->excludes(verbose);
}

Verbosity verbosity() { return level; }

void notice(std::string_view text) {
    if (level != Verbosity::Quiet) say(text);
}

void detail(std::string_view text) {
    if (level == Verbosity::Verbose) say(text);
}

}  // namespace vexo::cli
