// Whether the module is loaded in a process the demultiplexer must not be created in: the shell and the
// web browser load media filters to make thumbnails and previews, where a menu-driven demultiplexer with
// its own threads and hooks has no place.
#pragma once

#include <string_view>

namespace vexo {

// The file name of an executable (a path's last part, after "\" or "/"), compared without regard to
// case against "explorer.exe" and "iexplore.exe".
bool isRefusedProcessName(std::wstring_view executablePath);

// The same for the executable of the calling process. False when its path cannot be had.
bool isRefusedProcess();

}  // namespace vexo
