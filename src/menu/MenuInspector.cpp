/*
 * Walks a menu tree depth-first and reports each node to the inspector in a fixed sequence: begin
 * node, its fields, begin children, the children one level deeper, end node.
 */
#include "menu/MenuInspector.h"

namespace vexo {

namespace {

void inspectAt(const MenuNode& node, MenuInspector& inspector, std::size_t depth) {
    inspector.beginNode(node, depth);
    for (const FieldDescriptor& field : node.nodeClass().fields) inspector.field(field.name, field.get(node));
    inspector.beginChildren(node, depth);
    for (std::size_t i = 0; i < node.getChildCount(); ++i) inspectAt(*node.getChild(i), inspector, depth + 1);
    inspector.endNode(node, depth);
}

}  // namespace

void inspectMenu(const MenuNode& root, MenuInspector& inspector) { inspectAt(root, inspector, 0); }

}  // namespace vexo
