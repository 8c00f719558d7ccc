// vexo author: a file with menus, titles, tracks and subtitles written from a description; with --check,
// only the description's mistakes, one line each.
#include <filesystem>
#include <iostream>
#include <string>

#include "Command.h"
#include "authoring/Authoring.h"
#include "authoring/AuthoringError.h"
#include "authoring/DescriptionChecker.h"
#include "authoring/FileWriter.h"
#include "authoring/PlainAviImport.h"

namespace vexo::cli {

namespace {

// A description is a few kilobytes; anything near this is not one.
constexpr std::size_t kMaxDescriptionSize = std::size_t{16} << 20;

struct AuthorOptions {
    std::string description;
    std::string output;
    bool check = false;
};

// Ids and keys come from the description as they are: a control character in one is written escaped,
// so that each finding stays one line.
std::string oneLine(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        out += c == '\n' ? std::string("\\n") : std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
    }
    return out;
}

void printFindings(std::ostream& out, const std::string& file, const std::vector<Finding>& findings) {
    for (const Finding& f : findings) out << file << ": " << oneLine(f.place) << ": " << oneLine(f.message) << '\n';
}

int runAuthor(const AuthorOptions& options) {
    if (!options.check && options.output.empty()) {
        std::cerr << "vexo author: -o OUT.avi is required unless --check is given\n";
        return kExitUsage;
    }
    std::string text;
    try {
        const std::vector<std::byte> bytes = readWholeFile(options.description, kMaxDescriptionSize);
        text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } catch (const AuthoringError& e) {
        return reportFailure(options.description, e.what());
    }
    const std::string folder = std::filesystem::path(options.description).parent_path().string();
    ParsedDescription parsed = parseDescription(text, folder);
    std::vector<Finding> findings = parsed.findings;
    if (findings.empty()) findings = checkDescription(parsed.description);

    if (options.check) {
        printFindings(std::cout, options.description, findings);
        return findings.empty() ? kExitOk : kExitUnusable;
    }
    if (!findings.empty()) {
        printFindings(std::cerr, options.description, findings);
        return reportFailure(options.description, std::to_string(findings.size()) + " mistake" +
                                                      (findings.size() == 1 ? "" : "s") + "; nothing was written");
    }
    try {
        const AuthoredFile file = authorFile(parsed.description);
        FileWriter writer;
        writer.addBytes(file.bytes);
        if (!writer.writeTo(options.output)) return reportFailure(options.output, "cannot be written");
    } catch (const AuthoringError& e) {
        return reportFailure(options.description, e.what());
    }
    return kExitOk;
}

}  // namespace

void registerAuthorCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<AuthorOptions>();
    CLI::App* command = app.add_subcommand("author", "Write a file with menus, titles, tracks and subtitles from a description");
    command->add_option("DESC", options->description, "The description (JSON; docs/authoring.md)")->required();
    command->add_option("-o,--output", options->output, "The file to write");
    command->add_flag("--check", options->check, "Only check the description: one line per mistake, exit status 1 when any");
    command->callback([options, &exitStatus] { exitStatus = runAuthor(*options); });
}

}  // namespace vexo::cli
