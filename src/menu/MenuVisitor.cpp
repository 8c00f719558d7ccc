#include "menu/MenuVisitor.h"

namespace vexo {

namespace {

void visitAt(const MenuNode& node, MenuVisitor& visitor, std::size_t depth) {
    visitor.beginNode(node, depth);
    for (const FieldDescriptor& field : node.nodeClass().fields) visitor.field(field.name, field.get(node));
    visitor.beginChildren(node, depth);
    for (std::size_t i = 0; i < node.getChildCount(); ++i) visitAt(*node.getChild(i), visitor, depth + 1);
    visitor.endNode(node, depth);
}

}  // namespace

void visitMenu(const MenuNode& root, MenuVisitor& visitor) { visitAt(root, visitor, 0); }

}  // namespace vexo
