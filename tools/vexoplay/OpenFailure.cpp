#include "OpenFailure.h"

#include <windows.h>

namespace vexo::play {

namespace {

// The system's text for an error code, without its closing full stop and line end.
std::string systemText(DWORD error) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                        text, sizeof(text), nullptr);
    std::string out(text, length);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' '))
        out.pop_back();
    if (out.empty()) out = "error " + std::to_string(error);
    return out;
}

}  // namespace

std::string openFailure(const std::wstring& path) {
    const std::string prefix = "cannot open the file: ";
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return prefix + systemText(GetLastError());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return prefix + "it is a folder";
    // It is there: the open itself says why not.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return prefix + systemText(GetLastError());
    CloseHandle(file);
    return prefix + "it could not be read";
}

}  // namespace vexo::play
