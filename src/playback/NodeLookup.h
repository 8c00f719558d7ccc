// Typed look-ups in the menu tree: a node counts only when both its tag and its class are the expected
// ones, so a node whose tag was set by hand on another class is treated as missing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "menu/MenuNode.h"

namespace vexo {

template <typename Node>
const Node* asNode(const MenuNode* node, std::u16string_view tag) {
    if (node == nullptr || node->getTagName() != tag) return nullptr;
    return dynamic_cast<const Node*>(node);
}

// findByIdAndTag below the node, as the class.
template <typename Node>
const Node* findNode(const MenuNode* below, std::int32_t id, std::u16string_view tag) {
    if (below == nullptr) return nullptr;
    return dynamic_cast<const Node*>(below->findByIdAndTag(id, tag));
}

// The direct children with the tag, in child order.
template <typename Node>
std::vector<const Node*> childrenOf(const MenuNode& parent, std::u16string_view tag) {
    std::vector<const Node*> out;
    for (const MenuNode* child : parent.getChildrenByTagName(tag))
        if (const auto* typed = dynamic_cast<const Node*>(child)) out.push_back(typed);
    return out;
}

}  // namespace vexo
