// One walk over a menu tree and its field descriptions; a dump is a back end of it (text for people,
// JSON for programs), so that a field added to a class's table appears in every dump by itself.
#pragma once

#include <cstddef>
#include <string_view>

#include "menu/MenuFields.h"
#include "menu/MenuNode.h"

namespace vexo {

class MenuVisitor {
public:
    virtual ~MenuVisitor() = default;
    // A node's tag and objectID are the node's; its class's fields follow, each with its stored value.
    virtual void beginNode(const MenuNode& node, std::size_t depth) = 0;
    virtual void field(std::string_view name, const FieldValue& value) = 0;
    // After the fields, before the first child (called also when there is none).
    virtual void beginChildren(const MenuNode& node, std::size_t depth) = 0;
    virtual void endNode(const MenuNode& node, std::size_t depth) = 0;
};

// Pre-order, children in order; the root has depth 0.
void visitMenu(const MenuNode& root, MenuVisitor& visitor);

}  // namespace vexo
