// vexo: inspects, extracts, authors and walks the menus of extended AVI files.
#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <iostream>
#include <string>
#include <string_view>

#include "Command.h"
#include "Commands.inc"
#include "support/Diagnostics.h"
#include "support/StandardOutput.h"
#include "support/Verbosity.h"

namespace vexo::cli {

int reportFailure(const std::string& file, const std::string& reason) {
    reportWarning(file, reason);
    return kExitUnusable;
}

void reportWarning(const std::string& file, const std::string& text) {
    std::cerr << "vexo: " << oneLine(file) << ": " << oneLine(text) << '\n';
}

namespace {

std::string commandList(const CLI::App& app) {
    std::string list;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        list += (list.empty() ? "" : ", ") + command->get_name();
    }
    return list;
}

// The file the command was given first, for a failure that names none of its own.
std::string fileOf(const CLI::App& app) {
    for (const CLI::App* command : app.get_subcommands()) {
        for (const CLI::Option* option : command->get_options()) {
            if (option->get_positional() && option->count() > 0) return option->results().front();
        }
    }
    return {};
}

int commandFailure(const CLI::App& app, const std::string& reason) {
    const std::string file = fileOf(app);
    if (!file.empty()) return reportFailure(file, reason);
    std::cerr << "vexo: " << oneLine(reason) << '\n';
    return kExitUnusable;
}

// "vexo: COMMAND: what is wrong", one line, and where to look.
int usageError(const CLI::App& app, const std::string& message) {
    const std::vector<CLI::App*> parsed = app.get_subcommands();
    const std::string command = parsed.empty() ? "" : parsed.front()->get_name();
    std::cerr << "vexo: " << (command.empty() ? "" : command + ": ") << oneLine(message) << " (see vexo "
              << (command.empty() ? "" : command + " ") << "--help)\n";
    return kExitUsage;
}

}  // namespace

}  // namespace vexo::cli

int main(int argc, char** argv) {
    using namespace vexo::cli;
    installStandardOutput();
    CLI::App app{"vexo: inspect, extract, author and walk the menus of extended AVI files", "vexo"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "vexo " VEXO_VERSION, "Print the version and exit");
    int exitStatus = kExitOk;

    registerAllCommands(app, exitStatus);
    // Said alike by every command, so added here once.
    for (CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) addVerbosityOptions(*command);
    app.footer(
        "Every command takes -q/--quiet (only errors and warnings on the standard error) and -v/--verbose\n"
        "(also what is read and written), after its name: vexo info -v FILE. vexo COMMAND --help lists its options.");

    // The first word that is not an option names the command; before it only the tool's own options.
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (!word.empty() && word.front() == '-') {
            if (word == "-h" || word == "--help" || word == "--help-all" || word == "--version") continue;
            if (word == "-q" || word == "--quiet" || word == "-v" || word == "--verbose") {
                std::cerr << "vexo: unknown option \"" << word
                          << "\" before the command: it follows the command (vexo info " << word << " FILE)\n";
                return kExitUsage;
            }
            std::cerr << "vexo: unknown option \"" << oneLine(word) << "\" before the command (vexo --help lists the "
                      << "options; commands: " << commandList(app) << ")\n";
            return kExitUsage;
        }
        if (word.empty()) continue;
        const auto named =
            app.get_subcommands([word](const CLI::App* command) { return command->check_name(std::string(word)); });
        if (!named.empty()) break;
        std::cerr << "vexo: unknown command \"" << oneLine(word) << "\" (commands: " << commandList(app) << ")\n";
        return kExitUsage;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::RequiredError& e) {
        if (app.get_subcommands().empty()) {
            return usageError(app, "a command is required: " + commandList(app));
        }
        return usageError(app, e.what());
    } catch (const CLI::ParseError& e) {
        return usageError(app, e.what());
    } catch (const std::bad_alloc&) {
        // A command that meets a limit of the platform says so, naming the file it was at, and fails.
        return commandFailure(app, "not enough memory");
    } catch (const std::exception& e) {
        return commandFailure(app, e.what());
    }
    // Output that did not arrive in full is a failure, not a success: a full disk, a closed pipe.
    if (const auto problem = finishStandardOutput()) {
        std::cerr << "vexo: the standard output: " << *problem << '\n';
        return kExitUnusable;
    }
    return exitStatus;
}
