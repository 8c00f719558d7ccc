// Finds the mistakes of a description before anything is written: ids that name nothing or a node of
// the wrong kind, buttons without a rectangle or a highlight, links to buttons of another menu, menus no
// path reaches, titles without video, tracks naming a stream their file lacks, chapters outside their
// title, overlapping buttons, texts too long for the format, and media that cannot be read or used.
#pragma once

#include <vector>

#include "authoring/Description.h"

namespace vexo {

// The findings in description order, each with its place; none but warnings for a description that can
// be written. Reads the media files the description names (relative to its folder).
std::vector<Finding> checkDescription(const Description& description);

// Parses the JSON and checks what it describes: the form's findings, and, when every value was read
// (no mistakes of form but unknown keys), the checker's after them.
std::vector<Finding> checkDescriptionText(std::string_view json, std::string folder);

}  // namespace vexo
