/*
 * Asks Windows for the path of the running executable, cuts it down to its file name and compares
 * that with a fixed list, folding case for A to Z alone. Without a path the process counts as not
 * refused.
 */
#include "demux/ProcessCheck.h"

#include <windows.h>

#include <string>

namespace vexo {

namespace {

constexpr std::wstring_view kRefusedNames[] = {L"explorer.exe", L"iexplore.exe"};
// Long paths (\\?\ prefixed) may exceed MAX_PATH; no path is longer than this.
constexpr DWORD kLongestPath = 32768;

wchar_t asciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

}  // namespace

bool isRefusedProcessName(std::wstring_view executablePath) {
    // Whichever separator comes last counts; without one the whole string is the name.
    const std::size_t slash = executablePath.find_last_of(L"\\/");
    const std::wstring_view name = slash == std::wstring_view::npos ? executablePath : executablePath.substr(slash + 1);
    for (std::wstring_view refused : kRefusedNames)
        if (equalsIgnoringCase(name, refused)) return true;
    return false;
}

bool isRefusedProcess() {
    std::wstring path(MAX_PATH, L'\0');
    // The buffer doubles from MAX_PATH, 260, until the path fits; the last try has 33280
    // characters, the first size not below kLongestPath.
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return false;
        // A path that filled the buffer may have been cut short.
        if (length < path.size()) {
            path.resize(length);
            return isRefusedProcessName(path);
        }
        if (path.size() >= kLongestPath) return false;
        path.resize(path.size() * 2);
    }
}

}  // namespace vexo
