// The menu tree of a file: the menu chunk of the "VMNU" list of the second segment, found as the
// demultiplexer finds it, read into the menu object model.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "container/SyncReader.h"

#include "menu/MenuNodes.h"

namespace vexo::cli {

struct MenuFile {
    std::unique_ptr<VexoMediaManager> tree;  // none when the file has no usable menu
    std::string error;                       // why not, for "vexo: FILE: reason"
};

MenuFile loadMenuFile(const std::string& path);

}  // namespace vexo::cli
