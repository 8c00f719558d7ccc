#include "menu/MenuNode.h"

#include <array>
#include <utility>

namespace vexo {

std::atomic<std::int32_t> MenuNode::nextObjectID_{0};

// Relaxed order is enough: the atomic increment alone keeps concurrent constructions from drawing
// the same number, and no other data is published through the counter.
MenuNode::MenuNode(std::u16string_view tag)
    : objectID_(nextObjectID_.fetch_add(1, std::memory_order_relaxed)), tagName_(tag) {}

MenuNode::~MenuNode() = default;

std::int32_t MenuNode::peekNextObjectID() { return nextObjectID_.load(std::memory_order_relaxed); }

MenuNode& MenuNode::addChild(std::unique_ptr<MenuNode> child) {
    // Taken before the move, since child is empty after push_back. The pointer must not be null.
    MenuNode& added = *child;
    added.parent_ = this;
    children_.push_back(std::move(child));
    return added;
}

MenuNode* MenuNode::getChild(std::size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
}

std::vector<MenuNode*> MenuNode::getChildrenByTagName(std::u16string_view tag) const {
    std::vector<MenuNode*> out;
    for (const auto& child : children_)
        if (child->tagName_ == tag) out.push_back(child.get());
    return out;
}

void MenuNode::getDescendantsByTagName(std::u16string_view tag, std::vector<MenuNode*>& out) const {
    for (const auto& child : children_) {
        if (child->tagName_ == tag) out.push_back(child.get());
        child->getDescendantsByTagName(tag, out);
    }
}

const MenuNode* MenuNode::findById(std::int32_t id) const {
    if (objectID_ == id) return this;
    for (const auto& child : children_) {
        if (const MenuNode* found = std::as_const(*child).findById(id)) return found;
    }
    return nullptr;
}

const MenuNode* MenuNode::findByIdAndTag(std::int32_t id, std::u16string_view tag) const {
    const MenuNode* found = findById(id);
    return found != nullptr && found->tagName_ == tag ? found : nullptr;
}

namespace {
bool isAnyNode(const MenuNode&) { return true; }
std::unique_ptr<MenuNode> createPlainNode() { return std::make_unique<MenuNode>(std::u16string_view{}); }
}  // namespace

const NodeClass& MenuNode::plainClassInfo() {
    static constexpr NodeClass info{
        u"", {}, isAnyNode, createPlainNode, kObjectIdDiffers, kChildCountDiffers, childrenNotCompared()};
    return info;
}

const NodeClass& MenuNode::nodeClass() const { return plainClassInfo(); }

}  // namespace vexo
