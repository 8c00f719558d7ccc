// The module's filters as a player gets them: through COM, from the registered VexoMedia.ax. A player
// that finds the module unregistered registers the copy that lies beside its own program (as regsvr32
// would) and tries once more, so that a fresh Wine prefix needs no set-up step.
#pragma once

#include "support/ComPtr.h"

#include <windows.h>
#include <strmif.h>

#include <string>

namespace vexo::play {

inline constexpr const wchar_t* kModuleFileName = L"VexoMedia.ax";

struct CreatedFilter {
    HRESULT result = E_FAIL;
    vexo::ComPtr<IBaseFilter> filter;
    std::string error;        // why, when result failed
    std::wstring registered;  // the module registered on the way, if one was
};

CreatedFilter createModuleFilter(REFCLSID clsid);

// The folder of the running program, with its final backslash.
std::wstring programFolder();

}  // namespace vexo::play
