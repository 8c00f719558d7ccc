// vexo author: a file with menus, titles, tracks and subtitles written from a description; with --check,
// only the description's mistakes, one line each.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "Command.h"
#include "authoring/Authoring.h"
#include "authoring/AuthoringError.h"
#include "authoring/DescriptionChecker.h"
#include "authoring/TitleMedia.h"
#include "support/Diagnostics.h"
#include "support/FileReader.h"
#include "support/OutputFile.h"
#include "support/ProgressLine.h"
#include "support/Verbosity.h"

namespace vexo::cli {

namespace {

// A description is a few kilobytes; anything near this is not one.
constexpr std::size_t kMaxDescriptionSize = std::size_t{16} << 20;

struct AuthorOptions {
    std::string description;
    std::string output;
    bool check = false;
};

// "DESC: PLACE (button "play"): reason", the node the place is in beside it.
void printFindings(std::ostream& out, const std::string& file, const std::vector<Finding>& findings) {
    for (const Finding& f : findings) {
        out << file << ": " << oneLine(f.place) << (f.node.empty() ? "" : " (" + oneLine(f.node) + ")") << ": "
            << (f.warning ? "warning: " : "") << oneLine(f.message) << '\n';
    }
}

// Every file the description makes the writer read, as the writer finds it, once each.
std::vector<std::string> inputsOf(const std::string& descriptionPath, const Description& d) {
    const MediaLibrary library(d.folder);
    std::vector<std::string> inputs;
    auto add = [&](const std::string& path) {
        if (std::find(inputs.begin(), inputs.end(), path) == inputs.end()) inputs.push_back(path);
    };
    auto addSource = [&](const StreamSource& source) {
        if (const auto* avi = std::get_if<AviStreamSource>(&source.how)) add(library.path(avi->file));
        if (const auto* packets = std::get_if<GeneratedSubtitles>(&source.how)) {
            for (const SubtitleEvent& event : packets->events) {
                if (event.png) add(library.path(*event.png));
            }
        }
    };
    add(descriptionPath);
    addSource(d.firstSegmentVideo);
    for (const MenuMediaDescription& media : d.menuMedia) {
        addSource(media.video);
        addSource(media.audio);
    }
    for (const LanguageDescription& language : d.languages) {
        for (const MenuDescription& menu : language.menus) {
            for (const ButtonDescription& button : menu.buttons) {
                if (button.highlight && button.highlight->png) add(library.path(*button.highlight->png));
            }
        }
    }
    for (const TitleDescription& title : d.titles) {
        addSource(title.video);
        for (const TrackDescription& track : title.audio) addSource(track.source);
        for (const TrackDescription& track : title.subtitles) addSource(track.source);
    }
    return inputs;
}

// The output file as the writer's sink, gathered into large blocks: the writer appends a chunk or a
// header at a time, and the stream's own small buffer made that a system call every few kilobytes.
// A write that fails ends the writing, with the file's reason.
class OutputSink final : public ByteSink {
public:
    struct Failed {};
    explicit OutputSink(OutputFile& out) : out_(out) { block_.reserve(kBlockSize); }
    void append(std::span<const std::byte> bytes) override {
        size_ += bytes.size();
        if (block_.size() + bytes.size() > kBlockSize) {
            flush();
            // One as large as a block goes out as it is.
            if (bytes.size() >= kBlockSize) {
                if (!out_.write(bytes)) throw Failed{};
                return;
            }
        }
        block_.insert(block_.end(), bytes.begin(), bytes.end());
    }
    // Hands what is gathered to the file; the writer's last bytes wait here until it is called.
    void flush() {
        if (block_.empty()) return;
        const bool written = out_.write(block_);
        block_.clear();
        if (!written) throw Failed{};
    }
    [[nodiscard]] std::uint64_t size() const override { return size_; }

private:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
    OutputFile& out_;
    std::vector<std::byte> block_;
    std::uint64_t size_ = 0;
};

std::string counted(std::size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

int runAuthor(const AuthorOptions& options) {
    if (!options.check && options.output.empty()) {
        std::cerr << "vexo: author: -o OUT.avi is required unless --check is given\n";
        return kExitUsage;
    }
    std::string text;
    if (const auto problem = readSmallFile(options.description, kMaxDescriptionSize, text)) {
        return reportFailure(options.description, *problem);
    }
    const std::string folder = std::filesystem::path(options.description).parent_path().string();
    ParsedDescription parsed = parseDescription(text, folder);
    // Unknown keys leave the rest whole: the checker's findings come with them, all at once.
    std::vector<Finding> findings = parsed.findings;
    if (parsed.complete) {
        const std::vector<Finding> checked = checkDescription(parsed.description);
        findings.insert(findings.end(), checked.begin(), checked.end());
    }
    const auto warnings = static_cast<std::size_t>(
        std::count_if(findings.begin(), findings.end(), [](const Finding& f) { return f.warning; }));
    const std::size_t errors = findings.size() - warnings;
    const std::string mistakes = (errors == 0 ? std::string("no mistakes") : counted(errors, "mistake")) +
                                 (warnings == 0 ? "" : ", " + counted(warnings, "warning"));
    if (options.check) {
        printFindings(std::cout, options.description, findings);
        std::cout.flush();
        if (errors != 0) return reportFailure(options.description, mistakes);
        notice(options.description + ": " + mistakes);
        return kExitOk;
    }
    if (errors != 0) {
        printFindings(std::cerr, options.description, findings);
        return reportFailure(options.description, mistakes + "; nothing was written");
    }
    printFindings(std::cerr, options.description, findings);
    // The file is written beside the output and put in place when complete, so that a failure leaves
    // what was there; the output may be none of the files the description names.
    // The output may be none of the files the description names.
    const std::vector<std::string> inputs = inputsOf(options.description, parsed.description);
    std::vector<FileIdentity> identities;
    for (const std::string& path : inputs) {
        if (const auto identity = identityOf(path)) identities.push_back(*identity);
    }
    OutputFile out(options.output, identities);
    if (!out.ok()) return reportFailure(options.output, out.reason());
    // Each chunk goes to the output as it is made, with a progress line while a long one is written.
    OutputSink sink(out);
    try {
        ProgressLine line(options.output);
        AuthoringOptions authoring;
        authoring.progress = [&line](std::uint64_t written, std::uint64_t total) { line.show(written, total); };
        authoring.imports.notice = [&line](const std::string& text) {
            line.clear();
            notice(text);
        };
        authoring.imports.progress = [&line](std::uint64_t done, std::uint64_t total, const char* unit) {
            line.show(done, total, unit);
        };
        (void)writeAuthoredFile(parsed.description, sink, authoring);
        sink.flush();
    } catch (const OutputSink::Failed&) {
        return reportFailure(options.output, out.reason());
    } catch (const AuthoringError& e) {
        return reportFailure(options.description, e.what());
    }
    const std::uint64_t size = sink.size();
    if (!out.commit()) return reportFailure(options.output, out.reason());

    const Description& d = parsed.description;
    std::size_t menus = 0;
    for (const LanguageDescription& language : d.languages) menus += language.menus.size();
    // The description was said as it was read; the media files are read as the writer goes.
    for (std::size_t i = 1; i < inputs.size(); ++i) detail(inputs[i] + ": read");
    notice(options.output + ": " + std::to_string(size) + " bytes written: " + counted(d.titles.size(), "title") +
           ", " + counted(menus, "menu") + " in " + counted(d.languages.size(), "language"));
    return kExitOk;
}

}  // namespace

void registerAuthorCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<AuthorOptions>();
    CLI::App* command =
        app.add_subcommand("author", "Write a file with menus, titles, tracks and subtitles from a description");
    command->add_option("DESC", options->description, "The description (JSON; docs/authoring.md)")->required();
    command->add_option("-o,--output", options->output, "The file to write");
    command->add_flag("--check", options->check,
                      "Only check the description: one line per mistake, exit status 1 when any");
    command->callback([options, &exitStatus] { exitStatus = runAuthor(*options); });
}

}  // namespace vexo::cli
