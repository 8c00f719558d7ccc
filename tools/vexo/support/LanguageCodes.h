// The three-letter (ISO 639-2, bibliographic) form of the two-letter language codes of stream names, for
// formats that name languages that way; the forms are the language table's (container/CodeTables.h).
#pragma once

#include <string>
#include <string_view>

namespace vexo::cli {

// "und" for a code that has no three-letter form.
std::string threeLetterLanguage(std::string_view twoLetter);

}  // namespace vexo::cli
