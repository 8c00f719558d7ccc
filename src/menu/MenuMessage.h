// The wide printf-style texts of the menu library: the comparison's lines and the exceptions' messages.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace vexo {

using MessageArg = std::variant<std::int64_t, std::u16string_view>;

// %d and %I64d take a number, %s a text, %T stands for the tag, %% is a percent sign. A placeholder
// without an argument left prints nothing.
std::u16string formatMessage(std::string_view format, std::u16string_view tag, std::initializer_list<MessageArg> args);
inline std::u16string formatMessage(std::string_view format, std::initializer_list<MessageArg> args) {
    return formatMessage(format, {}, args);
}

}  // namespace vexo
