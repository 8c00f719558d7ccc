/*
 * Falls back to "und" when the code table has no entry to give.
 */
#include "support/LanguageCodes.h"

#include "container/CodeTables.h"

namespace vexo::cli {

std::string threeLetterLanguage(std::string_view twoLetter) {
    return std::string(threeLetterLanguageCode(twoLetter).value_or("und"));
}

}  // namespace vexo::cli
