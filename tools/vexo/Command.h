// How a subcommand joins the tool: each <Name>Command.cpp defines register<Name>Command(app, exitStatus),
// which adds its subcommand, with its options and help, to the application; the subcommand's callback
// stores the exit status. The build collects the registrations from the file names.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace vexo::cli {

// Exit statuses of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUnusable = 1;  // the input could not be read or used (compare: different)
inline constexpr int kExitUsage = 2;     // wrong usage (compare: trouble)

// Writes "vexo: FILE: reason" to the standard error and returns kExitUnusable.
int reportFailure(const std::string& file, const std::string& reason);
// Writes "vexo: FILE: text" to the standard error: a problem the command goes on after.
void reportWarning(const std::string& file, const std::string& text);

}  // namespace vexo::cli
