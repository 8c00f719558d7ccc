// How a subcommand joins the tool: each command file defines one registration function that adds its
// subcommand, with its options and help, to the application. The callback stores the exit status.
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

void registerInfoCommand(CLI::App& app, int& exitStatus);
void registerPacketsCommand(CLI::App& app, int& exitStatus);
void registerSubsCommand(CLI::App& app, int& exitStatus);
void registerExtractCommand(CLI::App& app, int& exitStatus);

}  // namespace vexo::cli
