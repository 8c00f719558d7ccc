// The comparison of two nodes of one class, recursively over their children; each class's compare calls it.
#pragma once

#include "menu/MenuFields.h"
#include "menu/MenuNode.h"

namespace vexo {

// True when equal; at the first difference prints one line (wide, to the console) and returns false.
// A difference deeper down also prints one "differ at index" line for each ancestor up to `a`.
bool compareNodes(const NodeClass& nodeClass, const MenuNode& a, const MenuNode& b);

// Compares two nodes by the class their tags name; unequal tags or a tag without a class print nothing and
// give false. For whole trees, whatever the class of their roots.
bool compareTrees(const MenuNode& a, const MenuNode& b);

}  // namespace vexo
