#include "menu/MenuVisitor.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "support/Utf.h"

namespace vexo {

namespace {

// Recurses once per tree level, so stack use grows with depth, not with the number of nodes. The
// fields come from the node's own class, since the getters cast the node to that class.
void visitAt(const MenuNode& node, MenuVisitor& visitor, std::size_t depth) {
    visitor.beginNode(node, depth);
    for (const FieldDescriptor& field : node.nodeClass().fields) visitor.field(field.name, field.get(node));
    visitor.beginChildren(node, depth);
    for (std::size_t i = 0; i < node.getChildCount(); ++i) visitAt(*node.getChild(i), visitor, depth + 1);
    visitor.endNode(node, depth);
}

}  // namespace

void visitMenu(const MenuNode& root, MenuVisitor& visitor) { visitAt(root, visitor, 0); }

namespace {

// The shortest digits that read back as the same double, placed as a JSON number: plain from 1e-4 up to
// 1e15 (a whole number with ".0"), else with an exponent of at least two digits ("1e-05", "1.5e+20").
// Not finite numbers have no JSON form and are written as null.
void writeDouble(std::ostream& out, double value) {
    if (!std::isfinite(value)) {
        out << "null";
        return;
    }
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (ec != std::errc{}) {
        out << "null";
        return;
    }
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string sign;
    if (text.front() == '-') {
        sign = "-";
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    std::string digits(text.substr(0, e));
    if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so a plus is stepped over first.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // the place of the decimal point, counted from the first digit
    constexpr int kMinPlace = -4;
    constexpr int kMaxPlace = 15;
    std::string result;
    // 1200 arrives as "1.2e+03": digits "12", k = 2, n = 4, so two zeros and ".0" are added,
    // giving 1200.0.
    if (k <= n && n <= kMaxPlace) {
        result = digits + std::string(static_cast<std::size_t>(n - k), '0') + ".0";
    } else if (0 < n && n <= kMaxPlace) {
        result = digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    } else if (kMinPlace < n && n <= 0) {
        // 0.00025 has digits "25" and n = -3: three zeros go between "0." and the digits.
        result = "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    } else {
        const int shown = n - 1;
        result = digits.substr(0, 1) + (k > 1 ? "." + digits.substr(1) : "") + "e" + (shown < 0 ? "-" : "+");
        const std::string magnitude = std::to_string(shown < 0 ? -shown : shown);
        result += (magnitude.size() < 2 ? "0" : "") + magnitude;
    }
    out << sign << result;
}

void indent(std::ostream& out, std::size_t spaces) {
    for (std::size_t i = 0; i < spaces; ++i) out.put(' ');
}

}  // namespace

void writeJsonString(std::ostream& out, std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.put('"');
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out << "\\\""; break;
        case '\\': out << "\\\\"; break;
        case '\b': out << "\\b"; break;
        case '\f': out << "\\f"; break;
        case '\n': out << "\\n"; break;
        case '\r': out << "\\r"; break;
        case '\t': out << "\\t"; break;
        default:
            if (byte < 0x20) {
                out << "\\u00" << kHex[byte >> 4] << kHex[byte & 0xF];
            } else {
                out.put(c);
            }
        }
    }
    out.put('"');
}

void writeJsonValue(std::ostream& out, const FieldValue& value) {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::u16string_view>) {
                writeJsonString(out, utf16ToUtf8(v));
            } else if constexpr (std::is_same_v<T, std::span<const std::uint16_t>>) {
                out.put('[');
                for (std::size_t i = 0; i < v.size(); ++i) out << (i == 0 ? "" : ",") << v[i];
                out.put(']');
            } else if constexpr (std::is_same_v<T, double>) {
                writeDouble(out, v);
            } else {
                // Integers take the stream's own formatting, unlike doubles, so the stream must be
                // set to decimal without digit grouping.
                out << v;
            }
        },
        value);
}

// A node at depth d opens at 4d spaces (it is an element of its parent's children array), its keys at 4d + 2.
void JsonMenuWriter::beginNode(const MenuNode& node, std::size_t depth) {
    // The root has no parent entry, and back() needs one. The first child opens its parent's
    // array; later ones only add a comma.
    if (depth > 0) {
        out_ << (childWritten_.back() ? ",\n" : "[\n");
        childWritten_.back() = true;
        indent(out_, 4 * depth);
    }
    depth_ = depth;
    out_ << "{\n";
    indent(out_, 4 * depth + 2);
    out_ << "\"tag\": ";
    writeJsonString(out_, utf16ToUtf8(node.getTagName()));
    key("objectID");
    out_ << node.getObjectID();
}

// Starts with a comma, so a pair must already stand in the object; that is why beginNode writes
// "tag" by hand.
void JsonMenuWriter::key(std::string_view name) {
    out_ << ",\n";
    indent(out_, 4 * depth_ + 2);
    writeJsonString(out_, name);
    out_ << ": ";
}

void JsonMenuWriter::field(std::string_view name, const FieldValue& value) {
    key(name);
    // Arrays are written one element a line, as the rest of the dump.
    if (const auto* array = std::get_if<std::span<const std::uint16_t>>(&value); array && !array->empty()) {
        out_ << "[\n";
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (i > 0) out_ << ",\n";
            indent(out_, 4 * depth_ + 4);
            out_ << (*array)[i];
        }
        out_ << "\n";
        indent(out_, 4 * depth_ + 2);
        out_ << "]";
        return;
    }
    // Empty arrays come here too and are written as [].
    writeJsonValue(out_, value);
}

void JsonMenuWriter::beginChildren(const MenuNode&, std::size_t depth) {
    depth_ = depth;
    key("children");
    // The bracket is not written yet: whether it becomes "[" or "[]" is known only once a child
    // comes or endNode is reached.
    childWritten_.push_back(false);
}

void JsonMenuWriter::endNode(const MenuNode&, std::size_t depth) {
    if (childWritten_.back()) {
        out_ << "\n";
        indent(out_, 4 * depth + 2);
        out_ << "]";
    } else {
        out_ << "[]";
    }
    childWritten_.pop_back();
    out_ << "\n";
    // Uses the parameter because depth_ may still hold the depth of a descendant.
    indent(out_, 4 * depth);
    out_ << "}";
}

}  // namespace vexo
