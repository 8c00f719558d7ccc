// The names of the files the tool writes into a folder for what a file holds, and the text of a file in a
// page: built only from what the tool vouches for, so that no byte of the file decides where a file goes
// or what a page does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::cli {

// A language's part of a name: its code when the code table knows it, else "language" and its place
// among the file's languages (from 1).
std::string languageNamePart(std::u16string_view code, std::size_t place);
// "en-menu-10.png".
std::string menuPictureName(std::string_view languagePart, std::int64_t menuId);
// Whether name is one plain file name of letters, digits, '-', '_' and '.': no folder, no "." or "..".
bool isPlainFileName(std::string_view name);

// Text for a page, its markup characters escaped: safe in an element and in a quoted attribute.
std::string htmlText(std::string_view text);

}  // namespace vexo::cli
