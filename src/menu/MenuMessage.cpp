#include "menu/MenuMessage.h"

#include <cstdio>

namespace vexo {

namespace {

void appendNumber(std::u16string& out, std::int64_t value) {
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(digits[i]));
}

void appendArg(std::u16string& out, const MessageArg* arg) {
    if (arg == nullptr) return;
    if (const auto* number = std::get_if<std::int64_t>(arg)) {
        appendNumber(out, *number);
    } else {
        out.append(std::get<std::u16string_view>(*arg));
    }
}

}  // namespace

std::u16string formatMessage(std::string_view format, std::u16string_view tag, std::initializer_list<MessageArg> args) {
    std::u16string out;
    out.reserve(format.size() + 32);
    const MessageArg* next = args.begin();
    auto take = [&]() -> const MessageArg* { return next != args.end() ? next++ : nullptr; };
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%' || i + 1 == format.size()) {
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
            continue;
        }
        std::string_view rest = format.substr(i + 1);
        if (rest.starts_with("I64d")) {
            appendArg(out, take());
            i += 4;
        } else if (rest[0] == 'd' || rest[0] == 's') {
            appendArg(out, take());
            i += 1;
        } else if (rest[0] == 'T') {
            out.append(tag);
            i += 1;
        } else if (rest[0] == '%') {
            out.push_back(u'%');
            i += 1;
        } else {
            out.push_back(u'%');
        }
    }
    return out;
}

}  // namespace vexo
