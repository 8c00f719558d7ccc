// What the module's tests share: VexoMedia.ax as the build made it, and the COM module helpers.
#pragma once

#include "win/support/ComModuleSupport.h"

#include <string>

namespace vexo::test {

inline std::wstring ModulePath() { return WindowsPath(VEXO_MODULE_PATH); }

}  // namespace vexo::test
