// The description of a menu node class: its fields, how each is read and set, how the comparison
// treats it, and how the class compares its children. One table per class drives the accessors, the
// chunk reading and writing, the comparison and the dump, so that none of them keeps its own field list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vexo {

class MenuNode;

// The order of the kinds is the order of FieldValue's alternatives.
enum class FieldKind : std::size_t { Int32, Int64, Double, Text, U16Array };

template <FieldKind K>
struct FieldTraits;

template <>
struct FieldTraits<FieldKind::Int32> {
    using Stored = std::int32_t;
    using Get = std::int32_t;
    using Set = std::int32_t;
    static void assign(Stored& to, Set from) { to = from; }
};
template <>
struct FieldTraits<FieldKind::Int64> {
    using Stored = std::int64_t;
    using Get = std::int64_t;
    using Set = std::int64_t;
    static void assign(Stored& to, Set from) { to = from; }
};
template <>
struct FieldTraits<FieldKind::Double> {
    using Stored = double;
    using Get = double;
    using Set = double;
    static void assign(Stored& to, Set from) { to = from; }
};
template <>
struct FieldTraits<FieldKind::Text> {
    using Stored = std::u16string;
    using Get = const std::u16string&;
    using Set = std::u16string_view;
    static void assign(Stored& to, Set from) { to.assign(from); }
};
template <>
struct FieldTraits<FieldKind::U16Array> {
    using Stored = std::vector<std::uint16_t>;
    using Get = std::span<const std::uint16_t>;
    using Set = std::span<const std::uint16_t>;
    static void assign(Stored& to, Set from) { to.assign(from.begin(), from.end()); }
};

// A field's value as a view: no copy of a text or an array is made to read it.
using FieldValue =
    std::variant<std::int32_t, std::int64_t, double, std::u16string_view, std::span<const std::uint16_t>>;

// Texts and arrays compare by content.
[[nodiscard]] bool fieldValuesEqual(const FieldValue& a, const FieldValue& b);

// Messages are printf-style wide texts: %d and %I64d take numbers, %s a text; %T stands for the node's tag.
// The two values are always this node's first and the other node's second.
struct CompareRule {
    int order = 0;                    // 0: not compared; below 0: compared before the child count
    std::string_view message;         // the field differs
    std::string_view elementMessage;  // arrays only: one element differs (position, this, other)
};
constexpr CompareRule compareRule() { return {}; }
constexpr CompareRule compareRule(int order, std::string_view message) { return {order, message, {}}; }
constexpr CompareRule compareRule(int order, std::string_view message, std::string_view elementMessage) {
    return {order, message, elementMessage};
}

struct FieldDescriptor {
    std::string_view name;  // the field's own name ("downAction")
    FieldKind kind;
    FieldValue (*get)(const MenuNode&);           // the stored value
    FieldValue (*getEffective)(const MenuNode&);  // the value the writer writes and the comparison compares
    void (*set)(MenuNode&, const FieldValue&);
    CompareRule compare;
};

// Children of the tag are compared with the class of that tag; a failure prints the message with the index.
struct ChildRule {
    std::u16string_view tag;
    std::string_view message;
};

struct ChildComparison {
    bool compared = false;  // false: children are counted but not compared one by one
    std::span<const ChildRule> rules;
    std::string_view unhandledMessage;  // no rule matches both tags (%s %s: the two tags)
};
constexpr ChildComparison childrenNotCompared() { return {}; }
constexpr ChildComparison compareChildren(std::span<const ChildRule> rules, std::string_view unhandled) {
    return {true, rules, unhandled};
}

inline constexpr std::string_view kObjectIdDiffers = "%T objectID differ : %d, %d\n";
inline constexpr std::string_view kChildCountDiffers = "%T children count differ : %d %d\n";

struct NodeClass {
    std::u16string_view tag;  // the class's own tag, which is also its name
    std::span<const FieldDescriptor> fields;
    bool (*isInstance)(const MenuNode&);
    std::unique_ptr<MenuNode> (*create)();
    std::string_view objectIdMessage;
    std::string_view childCountMessage;
    ChildComparison children;

    [[nodiscard]] const FieldDescriptor* field(std::string_view name) const {
        for (const FieldDescriptor& f : fields)
            if (f.name == name) return &f;
        return nullptr;
    }
};

// Every node class of the model, menu and metadata alike; none for a tag without a class.
[[nodiscard]] const NodeClass* findNodeClass(std::u16string_view tag);
[[nodiscard]] std::span<const NodeClass* const> allNodeClasses();

}  // namespace vexo

// Field tables. A class's table is a macro FIELDS(X) that calls X once per field, in the class's order:
//   X(access, kind, name, Accessor, default, (compare rule arguments))
// access is Plain (getAccessor/setAccessor) or Effective (storedAccessor/setAccessor, and the class writes
// getAccessor itself: the value written and compared). The macros below only declare; no control flow.
#define VEXO_MENU_FIELD_MEMBER(access, kind, name, Accessor, init, rule) \
    ::vexo::FieldTraits<::vexo::FieldKind::kind>::Stored name##_ = init;

#define VEXO_MENU_GETTER_Plain(kind, name, Accessor) \
    ::vexo::FieldTraits<::vexo::FieldKind::kind>::Get get##Accessor() const { return name##_; }
#define VEXO_MENU_GETTER_Effective(kind, name, Accessor) \
    ::vexo::FieldTraits<::vexo::FieldKind::kind>::Get stored##Accessor() const { return name##_; }

#define VEXO_MENU_FIELD_ACCESSORS(access, kind, name, Accessor, init, rule)                                           \
    VEXO_MENU_GETTER_##access(kind, name,                                                                             \
                              Accessor) void set##Accessor(::vexo::FieldTraits<::vexo::FieldKind::kind>::Set value) { \
        ::vexo::FieldTraits<::vexo::FieldKind::kind>::assign(name##_, value);                                         \
    }

#define VEXO_MENU_FIELD_ENUM(access, kind, name, Accessor, init, rule) name,

#define VEXO_MENU_NO_FIELDS(X)

// The public part of every node class; the class adds its own operations after it.
#define VEXO_MENU_NODE_BODY(Class, FIELDS)                           \
public:                                                              \
    Class();                                                         \
    FIELDS(VEXO_MENU_FIELD_ACCESSORS)                                \
    enum class Field : std::size_t { FIELDS(VEXO_MENU_FIELD_ENUM) }; \
    bool compare(const Class& other) const;                          \
    static const ::vexo::NodeClass& classInfo();                     \
    const ::vexo::NodeClass& nodeClass() const override;             \
                                                                     \
protected:                                                           \
    explicit Class(std::u16string_view tag);                         \
                                                                     \
private:                                                             \
    FIELDS(VEXO_MENU_FIELD_MEMBER)                                   \
public:
