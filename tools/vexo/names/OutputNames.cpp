/*
 * Stateless helpers that build output file names, check a given name and escape text for HTML.
 */
#include "names/OutputNames.h"

#include <algorithm>

#include "container/CodeTables.h"

namespace vexo::cli {

std::string languageNamePart(std::u16string_view code, std::size_t place) {
    for (const auto& row : languageTable()) {
        if (row.code == code) return std::string(code.begin(), code.end());  // the table's codes are ASCII
    }
    // An unknown code is not copied into the name: at place 2 the result is "language2".
    return "language" + std::to_string(place);
}

std::string menuPictureName(std::string_view languagePart, std::int64_t menuId) {
    std::string name(languagePart);
    name += "-menu-";
    name += std::to_string(menuId);
    name += ".png";
    return name;
}

bool isPlainFileName(std::string_view name) {
    // Tested first, because all three would pass the character test below.
    if (name.empty() || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

std::string htmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Each input character is looked at once, so the '&' of an added entity is not escaped
        // again.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace vexo::cli
