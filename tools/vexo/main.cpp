// vexo: inspects, extracts, authors and walks the menus of extended AVI files.
#include <exception>
#include <iostream>

#include "Command.h"
#include "Commands.inc"

namespace vexo::cli {

int reportFailure(const std::string& file, const std::string& reason) {
    std::cerr << "vexo: " << file << ": " << reason << '\n';
    return kExitUnusable;
}

}  // namespace vexo::cli

int main(int argc, char** argv) {
    using namespace vexo::cli;
    CLI::App app{"vexo: inspect, extract, author and walk the menus of extended AVI files", "vexo"};
    app.require_subcommand(1);
    int exitStatus = kExitOk;

    registerAllCommands(app, exitStatus);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    } catch (const std::exception& e) {
        // A command that meets a limit of the platform (memory, a size it cannot write) says so and fails.
        std::cerr << "vexo: " << e.what() << '\n';
        return kExitUnusable;
    }
    return exitStatus;
}
