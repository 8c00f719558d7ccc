// The values of options that count from 0 (--segment, --stream): plain decimal digits. The option
// parser alone would take "-1" as the largest number and "010" as octal 8.
#pragma once

#include <algorithm>
#include <string>

#include <CLI/CLI.hpp>

namespace vexo::cli {

inline CLI::Validator countOption() {
    // Nine digits: far more segments or streams than a file can hold, and no overflow in any build.
    constexpr std::size_t kMaxDigits = 9;
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const bool digits =
                !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
            const std::size_t first = digits ? text.find_first_not_of('0') : 0;
            const std::string value = first == std::string::npos ? "0" : text.substr(first);
            if (!digits || value.size() > kMaxDigits) return "not a number from 0 to 999999999: " + text;
            text = value;  // leading zeros would make the parser read octal
            return {};
        },
        "N");
}

// The choice of a segment and of a stream, spelt alike in every command that has them.
template <typename T>
CLI::Option* addSegmentOption(CLI::App* command, T& segment,
                              const std::string& text = "Only the N-th segment (from 0, in file order)") {
    return command->add_option("--segment", segment, text)->transform(countOption());
}
template <typename T>
CLI::Option* addStreamOption(CLI::App* command, T& stream,
                             const std::string& text = "Only the stream of this number in its segment") {
    return command->add_option("--stream", stream, text)->transform(countOption());
}

}  // namespace vexo::cli
