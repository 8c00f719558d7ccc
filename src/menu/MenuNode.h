// The base of every node of the menu object model: a tag, an object id, and the children it owns.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "menu/MenuFields.h"

namespace vexo {

// An id field that refers to no node.
inline constexpr std::int32_t kNoObjectID = -1;

class MenuNode {
public:
    explicit MenuNode(std::u16string_view tag);
    virtual ~MenuNode();
    MenuNode(const MenuNode&) = delete;
    MenuNode& operator=(const MenuNode&) = delete;

    // The next id a constructed node takes; the reader then replaces it with the id from the file.
    static std::int32_t peekNextObjectID();

    [[nodiscard]] std::int32_t getObjectID() const { return objectID_; }
    void setObjectID(std::int32_t id) { objectID_ = id; }
    [[nodiscard]] const std::u16string& getTagName() const { return tagName_; }
    void setTagName(std::u16string_view tag) { tagName_.assign(tag); }

    [[nodiscard]] MenuNode* getParent() const { return parent_; }
    void setParent(MenuNode* parent) { parent_ = parent; }

    // Appends the child, which this node then owns, and makes this node its parent. Returns the child.
    MenuNode& addChild(std::unique_ptr<MenuNode> child);
    template <typename Node>
    Node& addChild(std::unique_ptr<Node> child) {
        Node& added = *child;
        addChild(std::unique_ptr<MenuNode>(std::move(child)));
        return added;
    }

    // Room for this many children in all, so that a reader that knows the count adds them without regrowth.
    void reserveChildren(std::size_t count) { children_.reserve(count); }
    [[nodiscard]] std::size_t getChildCount() const { return children_.size(); }
    // None when the index is not below the count.
    [[nodiscard]] MenuNode* getChild(std::size_t index) const;
    [[nodiscard]] std::vector<MenuNode*> getChildrenByTagName(std::u16string_view tag) const;
    // Appends every node below this one with the tag, in pre-order; this node itself is not examined.
    void getDescendantsByTagName(std::u16string_view tag, std::vector<MenuNode*>& out) const;
    // The first node in pre-order with the id, this node included.
    [[nodiscard]] const MenuNode* findById(std::int32_t id) const;
    [[nodiscard]] MenuNode* findById(std::int32_t id) {
        return const_cast<MenuNode*>(std::as_const(*this).findById(id));
    }
    // findById, then the result only if its tag matches; no further node with the id is looked for.
    [[nodiscard]] const MenuNode* findByIdAndTag(std::int32_t id, std::u16string_view tag) const;
    [[nodiscard]] MenuNode* findByIdAndTag(std::int32_t id, std::u16string_view tag) {
        return const_cast<MenuNode*>(std::as_const(*this).findByIdAndTag(id, tag));
    }

    // The class that describes this node's fields; a plain node has none.
    [[nodiscard]] virtual const NodeClass& nodeClass() const;
    static const NodeClass& plainClassInfo();

private:
    std::int32_t objectID_;
    std::u16string tagName_;
    MenuNode* parent_ = nullptr;  // not owned
    std::vector<std::unique_ptr<MenuNode>> children_;

    static std::atomic<std::int32_t> nextObjectID_;
};

}  // namespace vexo
