// Why a file could not be opened for reading, in the words a user acts on.
#pragma once

#include <string>

namespace vexo::play {

// "cannot open the file: it is a folder", or with the system's reason ("...: File not found").
std::string openFailure(const std::wstring& path);

}  // namespace vexo::play
