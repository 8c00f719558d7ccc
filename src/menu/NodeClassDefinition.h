// Defines what VEXO_MENU_NODE_BODY declared: the constructors, the class description built from the
// field table, nodeClass() and compare(). Included only by the files that define node classes.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <utility>
#include <variant>

#include "menu/MenuCompare.h"
#include "menu/MenuFields.h"
#include "menu/MenuTags.h"

namespace vexo::detail {

// Unlike a comparison of tags, this is also true for a node of a class derived from Node.
template <typename Node>
bool isInstanceOf(const MenuNode& node) {
    return dynamic_cast<const Node*>(&node) != nullptr;
}

// The new node is default-constructed and so carries the tag of its own class. The caller owns it.
template <typename Node>
std::unique_ptr<MenuNode> createNode() {
    return std::make_unique<Node>();
}

// Used as the index into the FieldValue variant, so the enumerators of FieldKind must stand in the
// same order as the variant's alternatives. It is constexpr because the index is a template
// argument.
constexpr std::size_t kindIndex(FieldKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace vexo::detail

#define VEXO_MENU_RAW_GET_Plain(Accessor) get##Accessor
#define VEXO_MENU_RAW_GET_Effective(Accessor) stored##Accessor

#define VEXO_MENU_FIELD_COUNT(access, kind, name, Accessor, init, rule) +1

#define VEXO_MENU_FIELD_DESCRIPTOR(access, kind, name, Accessor, init, rule)                                   \
    ::vexo::FieldDescriptor{                                                                                   \
        #name,                                                                                                 \
        ::vexo::FieldKind::kind,                                                                               \
        [](const ::vexo::MenuNode& node) -> ::vexo::FieldValue {                                               \
            return ::vexo::FieldValue(std::in_place_index<::vexo::detail::kindIndex(::vexo::FieldKind::kind)>, \
                                      static_cast<const Self&>(node).VEXO_MENU_RAW_GET_##access(Accessor)());  \
        },                                                                                                     \
        [](const ::vexo::MenuNode& node) -> ::vexo::FieldValue {                                               \
            return ::vexo::FieldValue(std::in_place_index<::vexo::detail::kindIndex(::vexo::FieldKind::kind)>, \
                                      static_cast<const Self&>(node).get##Accessor());                         \
        },                                                                                                     \
        [](::vexo::MenuNode& node, const ::vexo::FieldValue& value) {                                          \
            static_cast<Self&>(node).set##Accessor(                                                            \
                std::get<::vexo::detail::kindIndex(::vexo::FieldKind::kind)>(value));                          \
        },                                                                                                     \
        ::vexo::compareRule rule},

// Class: the node class; Base: its base; FIELDS: the field table (a derived class that adds no fields
// passes its base's); then the comparison's messages and child rules.
#define VEXO_MENU_DEFINE_NODE(Class, Base, FIELDS, objectIdMessage, childCountMessage, children)                \
    namespace Class##Description {                                                                              \
        using Self = Class;                                                                                     \
        constexpr std::size_t kFieldCount = 0 FIELDS(VEXO_MENU_FIELD_COUNT);                                    \
        constexpr std::array<::vexo::FieldDescriptor, kFieldCount> kFields{FIELDS(VEXO_MENU_FIELD_DESCRIPTOR)}; \
    }                                                                                                           \
    Class::Class() : Base(::vexo::tags::Class) {}                                                               \
    Class::Class(std::u16string_view tag) : Base(tag) {}                                                        \
    const ::vexo::NodeClass& Class::classInfo() {                                                               \
        static constexpr ::vexo::NodeClass info{::vexo::tags::Class,                                            \
                                                Class##Description::kFields,                                    \
                                                ::vexo::detail::isInstanceOf<Class>,                            \
                                                ::vexo::detail::createNode<Class>,                              \
                                                objectIdMessage,                                                \
                                                childCountMessage,                                              \
                                                children};                                                      \
        return info;                                                                                            \
    }                                                                                                           \
    const ::vexo::NodeClass& Class::nodeClass() const { return classInfo(); }                                   \
    bool Class::compare(const Class& other) const { return ::vexo::compareNodes(classInfo(), *this, other); }
