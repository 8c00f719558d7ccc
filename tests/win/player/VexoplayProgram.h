// vexoplay.exe (or another of the build's programs) run from a Windows test: its exit status, standard
// output and standard error; files in the temporary folder for it to play. VEXOPLAY_PATH is the build's
// vexoplay.exe.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace vexo::test {

inline constexpr DWORD kVexoplayTimeoutMs = 120000;

inline std::wstring windowsPath(const char* posix) {
    // Wine maps the root of the POSIX file system to drive Z:.
    std::wstring path = L"Z:";
    for (const char* p = posix; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return path;
}

struct ProgramRun {
    DWORD exitStatus = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

// A file in the temporary folder, removed when the test is done with it.
class TempFile {
public:
    explicit TempFile(const wchar_t* name) {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        path_ = std::wstring(folder) + name;
    }
    ~TempFile() { DeleteFileW(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::wstring& path() const { return path_; }
    // The path in quotes, for a command line.
    std::wstring quoted() const { return L"\"" + path_ + L"\""; }
    bool write(const std::vector<std::byte>& bytes) const {
        std::FILE* f = _wfopen(path_.c_str(), L"wb");
        if (!f) return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && ok;
    }

private:
    std::wstring path_;
};

inline std::string readAll(HANDLE h) {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

// PROGRAM: its POSIX path.
inline ProgramRun runProgram(const char* program, const std::wstring& arguments) {
    ProgramRun run;
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return run;
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    // The standard error goes to a file, so that neither stream can fill up while the other is read. A file
    // of its own for each run: a process the run before started (the console host of its program) may
    // still hold that run's file a moment after the program ended, and a shared name then read the run
    // before's output.
    static std::atomic<unsigned> runs{0};
    TempFile errFile(
        (L"vexoplay-test-stderr-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++runs) + L".txt")
            .c_str());
    HANDLE errWrite = CreateFileW(errFile.path().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (errWrite == INVALID_HANDLE_VALUE) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        run.err = "the standard error's file cannot be made: error " + std::to_string(GetLastError());
        return run;
    }

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    std::wstring commandLine = L"\"" + windowsPath(program) + L"\" " + arguments;
    PROCESS_INFORMATION process = {};
    const BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    const DWORD startError = started ? ERROR_SUCCESS : GetLastError();
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (!started) {
        // Said in place of the program's standard error: a failure to start is not the program's answer.
        CloseHandle(outRead);
        run.err = "the program did not start: error " + std::to_string(startError);
        return run;
    }
    run.out = readAll(outRead);
    const DWORD waited = WaitForSingleObject(process.hProcess, kVexoplayTimeoutMs);
    if (waited == WAIT_OBJECT_0) {
        if (!GetExitCodeProcess(process.hProcess, &run.exitStatus))
            run.err = "no exit status: error " + std::to_string(GetLastError()) + "\n";
    } else if (waited == WAIT_FAILED) {
        run.err = "the wait for the program failed: error " + std::to_string(GetLastError()) + "\n";
    } else {
        TerminateProcess(process.hProcess, 0xDEAD);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(outRead);
    HANDLE errRead = CreateFileW(errFile.path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (errRead != INVALID_HANDLE_VALUE) {
        run.err += readAll(errRead);
        CloseHandle(errRead);
    }
    return run;
}

inline ProgramRun runVexoplay(const std::wstring& arguments) { return runProgram(VEXOPLAY_PATH, arguments); }

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace vexo::test
