// An RGB picture written as a PNG file.
#pragma once

#include <string>

#include "media/Picture.h"

namespace vexo::cli {

// Empty on success, else why the file could not be written.
std::string writeRgbPng(const std::string& path, const RgbPicture& picture);

}  // namespace vexo::cli
