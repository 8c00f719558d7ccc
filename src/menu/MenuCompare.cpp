#include "menu/MenuCompare.h"

#include <algorithm>
#include <type_traits>

#include "menu/MenuMessage.h"
#include "support/Console.h"

namespace vexo {

namespace {

void print(std::string_view format, std::u16string_view tag, std::initializer_list<MessageArg> args) {
    consoleWrite(formatMessage(format, tag, args));
}

MessageArg asArg(const FieldValue& value) {
    // The cast holds only while FieldKind and the variant's alternatives keep the same order.
    switch (static_cast<FieldKind>(value.index())) {
    case FieldKind::Int32: return std::int64_t{std::get<std::int32_t>(value)};
    case FieldKind::Int64: return std::get<std::int64_t>(value);
    // A double is printed as its whole part, 2.75 as 2, although the comparison uses the full
    // value.
    case FieldKind::Double: return static_cast<std::int64_t>(std::get<double>(value));
    case FieldKind::Text: return std::get<std::u16string_view>(value);
    // compareField sends arrays to printArrayDifference, so they do not get here from it.
    case FieldKind::U16Array: break;
    }
    return std::int64_t{0};
}

// Arrays print their sizes first, then the first element that differs.
void printArrayDifference(const FieldDescriptor& field, std::u16string_view tag, std::span<const std::uint16_t> a,
                          std::span<const std::uint16_t> b) {
    if (a.size() != b.size()) {
        print(field.compare.message, tag, {static_cast<std::int64_t>(a.size()), static_cast<std::int64_t>(b.size())});
        return;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            print(field.compare.elementMessage, tag,
                  {static_cast<std::int64_t>(i), std::int64_t{a[i]}, std::int64_t{b[i]}});
            return;
        }
    }
}

bool compareField(const FieldDescriptor& field, std::u16string_view tag, const MenuNode& a, const MenuNode& b) {
    FieldValue va = field.getEffective(a);
    FieldValue vb = field.getEffective(b);
    if (fieldValuesEqual(va, vb)) return true;
    if (field.kind == FieldKind::U16Array) {
        printArrayDifference(field, tag, std::get<std::span<const std::uint16_t>>(va),
                             std::get<std::span<const std::uint16_t>>(vb));
    } else {
        print(field.compare.message, tag, {asArg(va), asArg(vb)});
    }
    return false;
}

// The compared fields whose order lies in [from, to], in that order.
bool compareFields(const NodeClass& nodeClass, const MenuNode& a, const MenuNode& b, int from, int to) {
    // Orders may have gaps, and fields sharing an order run in table order. With orders 2, -1, 0,
    // 1 the call for -1 to -1 takes one field and the call for 1 to 2 takes two; the field of
    // order 0 falls in neither range.
    for (int order = from; order <= to; ++order) {
        for (const FieldDescriptor& field : nodeClass.fields) {
            if (field.compare.order == order && !compareField(field, a.getTagName(), a, b)) return false;
        }
    }
    return true;
}

int lowestOrder(const NodeClass& nodeClass) {
    // Starting at 0 makes the range up to -1 empty for a class without negative orders.
    int lowest = 0;
    for (const FieldDescriptor& field : nodeClass.fields) lowest = std::min(lowest, field.compare.order);
    return lowest;
}

int highestOrder(const NodeClass& nodeClass) {
    int highest = 0;
    for (const FieldDescriptor& field : nodeClass.fields) highest = std::max(highest, field.compare.order);
    return highest;
}

// Both tags must equal the rule's own, so children with different tags find no rule and count as
// unhandled.
const ChildRule* ruleFor(const ChildComparison& children, std::u16string_view tagA, std::u16string_view tagB) {
    for (const ChildRule& rule : children.rules)
        if (rule.tag == tagA && rule.tag == tagB) return &rule;
    return nullptr;
}

bool compareChildNodes(const NodeClass& nodeClass, const MenuNode& a, const MenuNode& b) {
    const ChildComparison& children = nodeClass.children;
    if (!children.compared) return true;
    // Needs equal child counts, which compareNodes has checked before; b's children are fetched by
    // a's index.
    for (std::size_t i = 0; i < a.getChildCount(); ++i) {
        const MenuNode& childA = *a.getChild(i);
        const MenuNode& childB = *b.getChild(i);
        const ChildRule* rule = ruleFor(children, childA.getTagName(), childB.getTagName());
        const NodeClass* childClass = rule != nullptr ? findNodeClass(rule->tag) : nullptr;
        // A matching tag does not prove the object's type, so both children are tested before the
        // class's getters run on them.
        if (childClass == nullptr || !childClass->isInstance(childA) || !childClass->isInstance(childB)) {
            print(children.unhandledMessage, a.getTagName(), {childA.getTagName(), childB.getTagName()});
            return false;
        }
        if (!compareNodes(*childClass, childA, childB)) {
            // Printed after the child's own lines, so the output runs from the innermost node
            // outwards.
            print(rule->message, a.getTagName(), {static_cast<std::int64_t>(i)});
            return false;
        }
    }
    return true;
}

}  // namespace

bool fieldValuesEqual(const FieldValue& a, const FieldValue& b) {
    // Without this test std::get below would throw for values of different kinds.
    if (a.index() != b.index()) return false;
    return std::visit(
        [&b](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            const T& other = std::get<T>(b);
            if constexpr (std::is_same_v<T, std::span<const std::uint16_t>>) {
                // Spans have no == of their own; this form of std::equal also gives false for
                // unequal lengths.
                return std::equal(value.begin(), value.end(), other.begin(), other.end());
            } else {
                return value == other;
            }
        },
        a);
}

// Both nodes must already be instances of nodeClass; this is not tested here.
bool compareNodes(const NodeClass& nodeClass, const MenuNode& a, const MenuNode& b) {
    std::u16string_view tag = a.getTagName();
    if (a.getObjectID() != b.getObjectID()) {
        print(nodeClass.objectIdMessage, tag, {std::int64_t{a.getObjectID()}, std::int64_t{b.getObjectID()}});
        return false;
    }
    if (!compareFields(nodeClass, a, b, lowestOrder(nodeClass), -1)) return false;
    if (a.getChildCount() != b.getChildCount()) {
        print(nodeClass.childCountMessage, tag,
              {static_cast<std::int64_t>(a.getChildCount()), static_cast<std::int64_t>(b.getChildCount())});
        return false;
    }
    if (!compareFields(nodeClass, a, b, 1, highestOrder(nodeClass))) return false;
    return compareChildNodes(nodeClass, a, b);
}

bool compareTrees(const MenuNode& a, const MenuNode& b) {
    if (a.getTagName() != b.getTagName()) return false;
    const NodeClass* nodeClass = findNodeClass(a.getTagName());
    if (nodeClass == nullptr || !nodeClass->isInstance(a) || !nodeClass->isInstance(b)) return false;
    return compareNodes(*nodeClass, a, b);
}

}  // namespace vexo
