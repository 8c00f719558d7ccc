// The display names of the codes in a stream's name: a language after "-", a track type after ";".
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace vexo {

struct CodeRow {
    std::u16string_view code;
    std::u16string_view name;
};
// A language also has its three-letter (ISO 639-2, bibliographic) form, for formats that name languages
// that way; empty when it has none.
struct LanguageRow {
    std::u16string_view code;
    std::u16string_view name;
    std::string_view threeLetter;
};

std::span<const LanguageRow> languageTable();
std::span<const CodeRow> audioTypeTable();
std::span<const CodeRow> subtitleTypeTable();
std::span<const CodeRow> contentTypeTable();

// Each takes the name's bytes (not NUL-terminated) and gives the display name, empty when nothing matches.
std::u16string_view languageName(std::span<const std::byte> name);
std::u16string_view audioTypeName(std::span<const std::byte> name);
std::u16string_view subtitleTypeName(std::span<const std::byte> name);
std::u16string_view contentTypeName(std::span<const std::byte> name);

// The three-letter form of a two-letter language code (the table's, or the current form of one of its
// withdrawn codes: "he" as "iw"); none for a code without one.
std::optional<std::string_view> threeLetterLanguageCode(std::string_view code);

inline std::span<const std::byte> nameBytes(std::string_view name) {
    return std::as_bytes(std::span<const char>(name.data(), name.size()));
}

}  // namespace vexo
