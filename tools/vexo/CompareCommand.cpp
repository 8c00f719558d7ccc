// vexo compare: the menu trees of two files compared from the root; the first difference is reported
// by the comparison's own lines on the standard output.
#include <memory>
#include <string>

#include "Command.h"
#include "support/MenuFile.h"

namespace vexo::cli {

namespace {

struct CompareOptions {
    std::string first;
    std::string second;
};

// Exit statuses of this command.
constexpr int kExitEqual = 0;
constexpr int kExitDifferent = 1;
constexpr int kExitTrouble = 2;

int runCompare(const CompareOptions& options) {
    const MenuFile a = loadMenuFile(options.first);
    if (!a.tree) {
        reportFailure(options.first, a.error);
        return kExitTrouble;
    }
    const MenuFile b = loadMenuFile(options.second);
    if (!b.tree) {
        reportFailure(options.second, b.error);
        return kExitTrouble;
    }
    return a.tree->compare(*b.tree) ? kExitEqual : kExitDifferent;
}

}  // namespace

void registerCompareCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<CompareOptions>();
    CLI::App* command =
        app.add_subcommand("compare", "Compare the menu trees of two files (exit 0 equal, 1 different, 2 trouble)");
    command->add_option("A", options->first, "The first file")->required();
    command->add_option("B", options->second, "The second file")->required();
    command->callback([options, &exitStatus] { exitStatus = runCompare(*options); });
}

}  // namespace vexo::cli
