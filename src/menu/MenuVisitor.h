// One walk over a menu tree and its field descriptions; a dump is a back end of it (text for people,
// JSON for programs), so that a field added to a class's table appears in every dump by itself.
#pragma once

#include <cstddef>
#include <ostream>
#include <string_view>
#include <vector>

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

// A field's value as JSON on one line: texts as UTF-8 strings, numbers as numbers (the shortest form
// that reads back the same, with ".0" on a whole double), arrays as arrays of numbers.
void writeJsonValue(std::ostream& out, const FieldValue& value);
void writeJsonString(std::ostream& out, std::string_view utf8);

// The JSON back end: every node as {"tag", "objectID", FIELD..., "children": [NODE...]}, indented two
// spaces per level, written as the walk goes, so that printing a tree of any size takes no memory of
// its own. Ends without a line feed.
class JsonMenuWriter final : public MenuVisitor {
public:
    explicit JsonMenuWriter(std::ostream& out) : out_(out) {}
    void beginNode(const MenuNode& node, std::size_t depth) override;
    void field(std::string_view name, const FieldValue& value) override;
    void beginChildren(const MenuNode& node, std::size_t depth) override;
    void endNode(const MenuNode& node, std::size_t depth) override;

private:
    void key(std::string_view name);

    std::ostream& out_;
    std::size_t depth_ = 0;           // of the node whose fields are being written
    std::vector<bool> childWritten_;  // per open node: whether its children array has an element yet
};

}  // namespace vexo
