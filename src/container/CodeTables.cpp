/*
 * Finds the display name for a short code inside a stream's name. keyAfter cuts the code out
 * behind a separator, and lookup compares it with the rows of one table and gives the first match.
 * The public functions differ only in the table, the separator and whether the table's codes are
 * lowered first. The names they return are views of string literals, so they stay valid for the
 * whole run.
 */
#include "container/CodeTables.h"

#include <cstdint>
#include <string>

namespace vexo {

namespace {

// Hebrew, Indonesian and Yiddish stand under the older codes iw, in and ji; the newer he, id and
// yi have no row and so give no name. The search goes from top to bottom and does not depend on
// the alphabetical order, but of two rows with one code only the first would be found.
constexpr CodeRow kLanguages[] = {
    {u"aa", u"Afar"},
    {u"ab", u"Abkhazian"},
    {u"af", u"Afrikaans"},
    {u"am", u"Amharic"},
    {u"ar", u"Arabic"},
    {u"as", u"Assamese"},
    {u"ay", u"Aymara"},
    {u"az", u"Azerbaijani"},
    {u"ba", u"Bashkir"},
    {u"be", u"Byelorussian"},
    {u"bg", u"Bulgarian"},
    {u"bh", u"Bihari"},
    {u"bi", u"Bislama"},
    {u"bn", u"Bengali"},
    {u"bo", u"Tibetan"},
    {u"br", u"Breton"},
    {u"ca", u"Catalan"},
    {u"co", u"Corsican"},
    {u"cs", u"Czech"},
    {u"cy", u"Welsh"},
    {u"da", u"Danish"},
    {u"de", u"German"},
    {u"dz", u"Bhutani"},
    {u"el", u"Greek"},
    {u"en", u"English"},
    {u"eo", u"Esperanto"},
    {u"es", u"Spanish"},
    {u"et", u"Estonian"},
    {u"eu", u"Basque"},
    {u"fa", u"Persian"},
    {u"fi", u"Finnish"},
    {u"fj", u"Fiji"},
    {u"fo", u"Faeroese"},
    {u"fr", u"French"},
    {u"fy", u"Frisian"},
    {u"ga", u"Irish"},
    {u"gd", u"Gaelic"},
    {u"gl", u"Galician"},
    {u"gn", u"Guarani"},
    {u"gu", u"Gujarati"},
    {u"ha", u"Hausa"},
    {u"hi", u"Hindi"},
    {u"hr", u"Croatian"},
    {u"hu", u"Hungarian"},
    {u"hy", u"Armenian"},
    {u"ia", u"Interlingua"},
    {u"ie", u"Interlingue"},
    {u"ik", u"Inupiak"},
    {u"in", u"Indonesian"},
    {u"is", u"Icelandic"},
    {u"it", u"Italian"},
    {u"iw", u"Hebrew"},
    {u"ja", u"Japanese"},
    {u"ji", u"Yiddish"},
    {u"jw", u"Javanese"},
    {u"ka", u"Georgian"},
    {u"kk", u"Kazakh"},
    {u"kl", u"Greenlandic"},
    {u"km", u"Cambodian"},
    {u"kn", u"Kannada"},
    {u"ko", u"Korean"},
    {u"ks", u"Kashmiri"},
    {u"ku", u"Kurdish"},
    {u"ky", u"Kirghiz"},
    {u"la", u"Latin"},
    {u"ln", u"Lingala"},
    {u"lo", u"Laothian"},
    {u"lt", u"Lithuanian"},
    {u"lv", u"Latvian"},
    {u"mg", u"Malagasy"},
    {u"mi", u"Maori"},
    {u"mk", u"Macedonian"},
    {u"ml", u"Malayalam"},
    {u"mn", u"Mongolian"},
    {u"mo", u"Moldavian"},
    {u"mr", u"Marathi"},
    {u"ms", u"Malay"},
    {u"mt", u"Maltese"},
    {u"my", u"Burmese"},
    {u"na", u"Nauru"},
    {u"ne", u"Nepali"},
    {u"nl", u"Dutch"},
    {u"no", u"Norwegian"},
    {u"oc", u"Occitan"},
    {u"om", u"Oromo"},
    {u"or", u"Oriya"},
    {u"pa", u"Punjabi"},
    {u"pl", u"Polish"},
    {u"ps", u"Pashto"},
    {u"pt", u"Portuguese"},
    {u"qu", u"Quechua"},
    {u"rm", u"Rhaeto-Romance"},
    {u"rn", u"Kirundi"},
    {u"ro", u"Romanian"},
    {u"ru", u"Russian"},
    {u"rw", u"Kinyarwanda"},
    {u"sa", u"Sanskrit"},
    {u"sd", u"Sindhi"},
    {u"sg", u"Sangro"},
    {u"sh", u"Serbo-Croatian"},
    {u"si", u"Singhalese"},
    {u"sk", u"Slovak"},
    {u"sl", u"Slovenian"},
    {u"sm", u"Samoan"},
    {u"sn", u"Shona"},
    {u"so", u"Somali"},
    {u"sq", u"Albanian"},
    {u"sr", u"Serbian"},
    {u"ss", u"Siswati"},
    {u"st", u"Sesotho"},
    {u"su", u"Sudanese"},
    {u"sv", u"Swedish"},
    {u"sw", u"Swahili"},
    {u"ta", u"Tamil"},
    {u"te", u"Tegulu"},
    {u"tg", u"Tajik"},
    {u"th", u"Thai"},
    {u"ti", u"Tigrinya"},
    {u"tk", u"Turkmen"},
    {u"tl", u"Tagalog"},
    {u"tn", u"Setswana"},
    {u"to", u"Tonga"},
    {u"tr", u"Turkish"},
    {u"ts", u"Tsonga"},
    {u"tt", u"Tatar"},
    {u"tw", u"Twi"},
    {u"uk", u"Ukrainian"},
    {u"ur", u"Urdu"},
    {u"uz", u"Uzbek"},
    {u"vi", u"Vietnamese"},
    {u"vo", u"Volapuk"},
    {u"wo", u"Wolof"},
    {u"xh", u"Xhosa"},
    {u"yo", u"Yoruba"},
    {u"zh", u"Chinese"},
    {u"zu", u"Zulu"},
};

// The codes are text, not numbers: ";1" does not find "01". The same code means different things
// in different tables, as "03" is a director's commentary here and letterbox among the subtitle
// types, so the caller must know the kind of stream.
constexpr CodeRow kAudioTypes[] = {
    {u"01", u"Other"},
    {u"02", u"Primary Feature"},
    {u"03", u"Director Commentary"},
    {u"04", u"Writer Commentary"},
    {u"05", u"Producer Commentary"},
    {u"06", u"Cast Commentary"},
    {u"07", u"Critic Commentary"},
    {u"08", u"Score Commentary"},
    {u"09", u"Production Designer Commentary"},
    {u"10", u"Special Effects Commentary"},
    {u"11", u"Fan Commentary"},
    {u"12", u"Other Commentary"},
    {u"13", u"Isolated Score"},
    {u"14", u"Soundtrack"},
    {u"15", u"Interview"},
    {u"16", u"For Visually Impaired"},
    {u"17", u"Alternate Director Commentary"},
};

constexpr CodeRow kSubtitleTypes[] = {
    {u"01", u"Other"},
    {u"02", u"Normal"},
    {u"03", u"Letterbox"},
    {u"04", u"Wide screen"},
    {u"05", u"Full screen"},
    {u"06", u"Closed Captioned for the Hearing Impaired"},
    {u"07", u"Forced"},
    {u"08", u"Karaoke"},
    {u"09", u"Not Specified"},
    {u"10", u"Large"},
    {u"11", u"Children"},
    {u"12", u"Director Commentary"},
    {u"13", u"Large Director Commentary"},
    {u"14", u"Director Commentary For Children"},
    {u"15", u"Normal Captions"},
    {u"16", u"Large Captions"},
    {u"17", u"Children's Captions"},
};

// These codes are in capitals and are compared exactly, so ";MO" gives "Movie" and ";mo" gives
// nothing.
constexpr CodeRow kContentTypes[] = {
    {u"CO", u"Commercial"},
    {u"HV", u"Home Video"},
    {u"MO", u"Movie"},
    {u"MT", u"Movie Trailer"},
    {u"MV", u"Music Video"},
    {u"TS", u"Television Show"},
    {u"VC", u"Video Clip"},
};

// Adding or removing a row stops the build until the count here is changed too.
static_assert(std::size(kLanguages) == 136 && std::size(kAudioTypes) == 17 && std::size(kSubtitleTypes) == 17 &&
              std::size(kContentTypes) == 7);

// Changes only A to Z and leaves other code units as they are, independent of the locale.
constexpr char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// The key: up to two bytes after the first separator found in the first N - 2 bytes, one space after
// the separator skipped, cut by the name's end or a NUL; each byte widened to one code unit.
std::u16string keyAfter(std::span<const std::byte> name, char separator) {
    // In "Audio - en;03" the separator '-' gives "en" and ';' gives "03".
    if (name.size() <= 2) return {};
    // The size serves as the mark for "not found", since no index can equal it.
    std::size_t at = name.size();
    // At least two bytes must follow the separator: in "xy;1" the ';' is not even looked at.
    // Writing the bound as i + 2 avoids an unsigned subtraction. The first separator decides, so
    // "Sub-Title - en" gives the key "Ti" and not "en".
    for (std::size_t i = 0; i + 2 < name.size(); ++i) {
        if (static_cast<char>(name[i]) == separator) {
            at = i;
            break;
        }
    }
    if (at == name.size()) return {};
    std::size_t start = at + 1;
    // Only one space is skipped; after two, the key would begin with the second.
    if (start < name.size() && static_cast<char>(name[start]) == ' ') ++start;
    std::u16string key;
    // The key may come out shorter than two: "ab; 1" gives just "1".
    for (std::size_t i = start; i < name.size() && i < start + 2; ++i) {
        // Going through an unsigned type keeps bytes from 0x80 up at 0x80 to 0xFF; a signed char
        // would turn them into large code units.
        const auto byte = std::to_integer<std::uint8_t>(name[i]);
        if (byte == 0) break;
        key.push_back(static_cast<char16_t>(byte));
    }
    return key;
}

// lowerCaseCodes lowers the table's code, not the key. The key is compared as it stands in the
// name, so "-en" finds English and "-EN" does not.
std::u16string_view lookup(std::span<const CodeRow> table, std::span<const std::byte> name, char separator,
                           bool lowerCaseCodes) {
    const std::u16string key = keyAfter(name, separator);
    if (key.empty()) return {};
    for (const CodeRow& row : table) {
        // The loop below indexes both texts up to the key's length, so the lengths must agree
        // first. A key of one character matches no row, as every code has two.
        if (row.code.size() != key.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i)
            same = (lowerCaseCodes ? lowerAscii(row.code[i]) : row.code[i]) == key[i];
        if (same) return row.name;
    }
    return {};
}

}  // namespace

std::span<const CodeRow> languageTable() { return kLanguages; }
std::span<const CodeRow> audioTypeTable() { return kAudioTypes; }
std::span<const CodeRow> subtitleTypeTable() { return kSubtitleTypes; }
std::span<const CodeRow> contentTypeTable() { return kContentTypes; }

// Only the language is introduced by '-'; the three lookups below use ';', so one name can carry
// both a language and a type.
std::u16string_view languageName(std::span<const std::byte> name) { return lookup(kLanguages, name, '-', true); }
std::u16string_view audioTypeName(std::span<const std::byte> name) { return lookup(kAudioTypes, name, ';', false); }
std::u16string_view subtitleTypeName(std::span<const std::byte> name) {
    return lookup(kSubtitleTypes, name, ';', false);
}
std::u16string_view contentTypeName(std::span<const std::byte> name) { return lookup(kContentTypes, name, ';', false); }

}  // namespace vexo
