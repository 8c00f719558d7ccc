/*
 * Creates a filter by its class id through COM, registering the module beside the program if need
 * be. createModuleFilter goes on to programFolder, registerModule and a second attempt only when
 * the first ends in REGDB_E_CLASSNOTREG; any other outcome is returned at once.
 */
#include "ModuleFilters.h"

#include <cstdio>

namespace vexo::play {

namespace {

std::string hresultText(const char* what, HRESULT hr) {
    char text[160];
    std::snprintf(text, sizeof(text), "%s (0x%08lx)", what, static_cast<unsigned long>(hr));
    return text;
}

HRESULT create(REFCLSID clsid, vexo::ComPtr<IBaseFilter>& filter) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.putVoid());
}

// DllRegisterServer of the module at path, as regsvr32 calls it.
HRESULT registerModule(const std::wstring& path) {
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    using Entry = HRESULT(STDAPICALLTYPE*)();
    // Through void*: the export has the type its name says, not FARPROC's.
    const auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
    const HRESULT hr = entry ? entry() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    // Unloaded only after the entry has returned, since its code lies in the module. COM loads the
    // module again by itself when the filter is created.
    FreeLibrary(module);
    return hr;
}

}  // namespace

std::wstring programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A path that does not fit is cut and n equals the buffer size, so only a smaller n is
        // complete. The buffer doubles from 260 to 520 and so on, and the search gives up after
        // 33280.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    // The separator is kept so that a file name can be appended directly.
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

CreatedFilter createModuleFilter(REFCLSID clsid) {
    CreatedFilter c;
    c.result = create(clsid, c.filter);
    if (c.result != REGDB_E_CLASSNOTREG) {
        if (FAILED(c.result)) c.error = hresultText("cannot create the filter", c.result);
        return c;
    }
    const std::wstring module = programFolder() + kModuleFileName;
    if (GetFileAttributesW(module.c_str()) == INVALID_FILE_ATTRIBUTES) {
        c.error = "VexoMedia.ax is not registered and not beside vexoplay.exe: register it with regsvr32";
        return c;
    }
    const HRESULT registered = registerModule(module);
    if (FAILED(registered)) {
        c.result = registered;
        c.error = hresultText("VexoMedia.ax beside vexoplay.exe could not be registered", registered);
        return c;
    }
    c.registered = module;
    c.result = create(clsid, c.filter);
    if (FAILED(c.result)) c.error = hresultText("cannot create the filter", c.result);
    return c;
}

}  // namespace vexo::play
