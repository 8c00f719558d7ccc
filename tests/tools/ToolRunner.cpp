/*
 * Runs the tool as a child process with its two output streams redirected into files of a TempDir,
 * then reads those files back into a ToolResult. One route builds a shell command line for
 * std::system; the other forks, sets limits in the child and execs the tool with no shell between.
 * Both read the files before returning, because the TempDir's destructor deletes them.
 */
#include "ToolRunner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vexo::tooltest {

namespace {
// Nothing is special to the shell inside single quotes except the quote itself, which is written
// as close, escaped quote, reopen: it's becomes 'it'\''s'. An empty argument becomes '' and so
// still counts as one.
std::string quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q.push_back(c);
        }
    }
    return q + "'";
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

TempDir::TempDir() {
    // The process id keeps parallel test processes apart; the counter separates folders within one
    // process, as when a test holds a TempDir while runVexo makes its own.
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "vexo";
    path_ = std::filesystem::temp_directory_path() /
            ("vexo-tools-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ToolResult runVexo(const std::vector<std::string>& args) { return runVexo(args, {}); }

ToolResult runVexo(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    TempDir dir;
    std::string command;
    for (const std::string& variable : environment) {
        // The name must stay unquoted or the shell would not see an assignment; only the value is
        // quoted. The split is at the first '=', so A=b=c becomes A='b=c'.
        const std::size_t equals = variable.find('=');
        command += variable.substr(0, equals);
        command += '=';
        command += quote(variable.substr(equals + 1));
        command += ' ';
    }
    command += quote(VEXO_TOOL_PATH);
    // Appended piece by piece: gcc 12 at -O3 takes "literal" + std::string for an overlapping copy.
    for (const std::string& a : args) {
        command += ' ';
        command += quote(a);
    }
    command += " >";
    command += quote(dir.file("out"));
    command += " 2>";
    command += quote(dir.file("err"));
    const int raw = std::system(command.c_str());
    ToolResult result;
    result.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    result.out = readText(dir.file("out"));
    result.err = readText(dir.file("err"));
    return result;
}

ToolResult runVexoLimited(const std::vector<std::string>& args, const RunLimits& limits) {
    TempDir dir;
    // Both paths are built before the fork because allocating strings in the child would not be
    // async-signal-safe.
    const std::string out = dir.file("out");
    const std::string err = dir.file("err");
    std::vector<std::string> words = {VEXO_TOOL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers refer into words, which must not change until execv has used them.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // Resource limits, an ignored signal and a pending alarm all survive execv, so the tool starts
    // under them while the test process is unaffected.
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls until exec.
        const int o = ::open(limits.standardOutput ? limits.standardOutput->c_str() : out.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(127);
        // Soft and hard limits are equal, so an unprivileged tool cannot raise its own. The limit
        // also covers the redirected output files.
        if (limits.fileSize) {
            const rlimit limit{static_cast<rlim_t>(*limits.fileSize), static_cast<rlim_t>(*limits.fileSize)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
        }
        if (limits.addressSpace) {
            const rlimit limit{static_cast<rlim_t>(*limits.addressSpace), static_cast<rlim_t>(*limits.addressSpace)};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
        }
        ::signal(SIGXFSZ, limits.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
        ::alarm(limits.deadlineSeconds);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ToolResult result;
    int raw = 0;
    rusage usage{};
    // wait4 gives the usage of this one child. If the fork fails, status keeps its initial -1.
    if (child > 0 && ::wait4(child, &raw, 0, &usage) == child) {
        result.peakKilobytes = usage.ru_maxrss;
        if (WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
        // For example, the deadline's SIGALRM is 14, giving 142.
        if (WIFSIGNALED(raw)) result.status = 128 + WTERMSIG(raw);
    }
    // With standardOutput set, the out file is never created and this yields an empty string.
    result.out = readText(out);
    result.err = readText(err);
    return result;
}

void writeBytes(const std::string& path, std::span<const std::byte> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::byte> readBytes(const std::string& path) {
    const std::string text = readText(path);
    const auto b = std::as_bytes(std::span(text.data(), text.size()));
    return {b.begin(), b.end()};
}

}  // namespace vexo::tooltest
