/*
 * Turns short codes embedded in a stream's name into display names, and two-letter language codes
 * into three-letter ones. The four name functions share one path: keyAfter cuts the code out of
 * the raw bytes, and lookup scans the table it is given for that code. threeLetterLanguageCode
 * skips this path, as it gets the bare code and searches the language table directly. The tables
 * are constant and there is no other state, so the functions can be called in any order, and the
 * views they return point at literals that last as long as the program.
 */
#include "container/CodeTables.h"

#include <cstdint>
#include <string>
#include <utility>

namespace vexo {

namespace {

// With the three-letter form of each code; Serbo-Croatian has none.
// clang-format off
constexpr LanguageRow kLanguages[] = {
    {u"aa", u"Afar", "aar"},
    {u"ab", u"Abkhazian", "abk"},
    {u"af", u"Afrikaans", "afr"},
    {u"am", u"Amharic", "amh"},
    {u"ar", u"Arabic", "ara"},
    {u"as", u"Assamese", "asm"},
    {u"ay", u"Aymara", "aym"},
    {u"az", u"Azerbaijani", "aze"},
    {u"ba", u"Bashkir", "bak"},
    {u"be", u"Byelorussian", "bel"},
    {u"bg", u"Bulgarian", "bul"},
    {u"bh", u"Bihari", "bih"},
    {u"bi", u"Bislama", "bis"},
    {u"bn", u"Bengali", "ben"},
    {u"bo", u"Tibetan", "tib"},
    {u"br", u"Breton", "bre"},
    {u"ca", u"Catalan", "cat"},
    {u"co", u"Corsican", "cos"},
    {u"cs", u"Czech", "cze"},
    {u"cy", u"Welsh", "wel"},
    {u"da", u"Danish", "dan"},
    {u"de", u"German", "ger"},
    {u"dz", u"Bhutani", "dzo"},
    {u"el", u"Greek", "gre"},
    {u"en", u"English", "eng"},
    {u"eo", u"Esperanto", "epo"},
    {u"es", u"Spanish", "spa"},
    {u"et", u"Estonian", "est"},
    {u"eu", u"Basque", "baq"},
    {u"fa", u"Persian", "per"},
    {u"fi", u"Finnish", "fin"},
    {u"fj", u"Fiji", "fij"},
    {u"fo", u"Faeroese", "fao"},
    {u"fr", u"French", "fre"},
    {u"fy", u"Frisian", "fry"},
    {u"ga", u"Irish", "gle"},
    {u"gd", u"Gaelic", "gla"},
    {u"gl", u"Galician", "glg"},
    {u"gn", u"Guarani", "grn"},
    {u"gu", u"Gujarati", "guj"},
    {u"ha", u"Hausa", "hau"},
    {u"hi", u"Hindi", "hin"},
    {u"hr", u"Croatian", "hrv"},
    {u"hu", u"Hungarian", "hun"},
    {u"hy", u"Armenian", "arm"},
    {u"ia", u"Interlingua", "ina"},
    {u"ie", u"Interlingue", "ile"},
    {u"ik", u"Inupiak", "ipk"},
    {u"in", u"Indonesian", "ind"},
    {u"is", u"Icelandic", "ice"},
    {u"it", u"Italian", "ita"},
    {u"iw", u"Hebrew", "heb"},
    {u"ja", u"Japanese", "jpn"},
    {u"ji", u"Yiddish", "yid"},
    {u"jw", u"Javanese", "jav"},
    {u"ka", u"Georgian", "geo"},
    {u"kk", u"Kazakh", "kaz"},
    {u"kl", u"Greenlandic", "kal"},
    {u"km", u"Cambodian", "khm"},
    {u"kn", u"Kannada", "kan"},
    {u"ko", u"Korean", "kor"},
    {u"ks", u"Kashmiri", "kas"},
    {u"ku", u"Kurdish", "kur"},
    {u"ky", u"Kirghiz", "kir"},
    {u"la", u"Latin", "lat"},
    {u"ln", u"Lingala", "lin"},
    {u"lo", u"Laothian", "lao"},
    {u"lt", u"Lithuanian", "lit"},
    {u"lv", u"Latvian", "lav"},
    {u"mg", u"Malagasy", "mlg"},
    {u"mi", u"Maori", "mao"},
    {u"mk", u"Macedonian", "mac"},
    {u"ml", u"Malayalam", "mal"},
    {u"mn", u"Mongolian", "mon"},
    {u"mo", u"Moldavian", "rum"},
    {u"mr", u"Marathi", "mar"},
    {u"ms", u"Malay", "may"},
    {u"mt", u"Maltese", "mlt"},
    {u"my", u"Burmese", "bur"},
    {u"na", u"Nauru", "nau"},
    {u"ne", u"Nepali", "nep"},
    {u"nl", u"Dutch", "dut"},
    {u"no", u"Norwegian", "nor"},
    {u"oc", u"Occitan", "oci"},
    {u"om", u"Oromo", "orm"},
    {u"or", u"Oriya", "ori"},
    {u"pa", u"Punjabi", "pan"},
    {u"pl", u"Polish", "pol"},
    {u"ps", u"Pashto", "pus"},
    {u"pt", u"Portuguese", "por"},
    {u"qu", u"Quechua", "que"},
    {u"rm", u"Rhaeto-Romance", "roh"},
    {u"rn", u"Kirundi", "run"},
    {u"ro", u"Romanian", "rum"},
    {u"ru", u"Russian", "rus"},
    {u"rw", u"Kinyarwanda", "kin"},
    {u"sa", u"Sanskrit", "san"},
    {u"sd", u"Sindhi", "snd"},
    {u"sg", u"Sangro", "sag"},
    {u"sh", u"Serbo-Croatian", ""},
    {u"si", u"Singhalese", "sin"},
    {u"sk", u"Slovak", "slo"},
    {u"sl", u"Slovenian", "slv"},
    {u"sm", u"Samoan", "smo"},
    {u"sn", u"Shona", "sna"},
    {u"so", u"Somali", "som"},
    {u"sq", u"Albanian", "alb"},
    {u"sr", u"Serbian", "srp"},
    {u"ss", u"Siswati", "ssw"},
    {u"st", u"Sesotho", "sot"},
    {u"su", u"Sudanese", "sun"},
    {u"sv", u"Swedish", "swe"},
    {u"sw", u"Swahili", "swa"},
    {u"ta", u"Tamil", "tam"},
    {u"te", u"Tegulu", "tel"},
    {u"tg", u"Tajik", "tgk"},
    {u"th", u"Thai", "tha"},
    {u"ti", u"Tigrinya", "tir"},
    {u"tk", u"Turkmen", "tuk"},
    {u"tl", u"Tagalog", "tgl"},
    {u"tn", u"Setswana", "tsn"},
    {u"to", u"Tonga", "ton"},
    {u"tr", u"Turkish", "tur"},
    {u"ts", u"Tsonga", "tso"},
    {u"tt", u"Tatar", "tat"},
    {u"tw", u"Twi", "twi"},
    {u"uk", u"Ukrainian", "ukr"},
    {u"ur", u"Urdu", "urd"},
    {u"uz", u"Uzbek", "uzb"},
    {u"vi", u"Vietnamese", "vie"},
    {u"vo", u"Volapuk", "vol"},
    {u"wo", u"Wolof", "wol"},
    {u"xh", u"Xhosa", "xho"},
    {u"yo", u"Yoruba", "yor"},
    {u"zh", u"Chinese", "chi"},
    {u"zu", u"Zulu", "zul"},
};
// clang-format on

// clang-format off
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
// clang-format on

// clang-format off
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
// clang-format on

// clang-format off
constexpr CodeRow kContentTypes[] = {
    {u"CO", u"Commercial"},
    {u"HV", u"Home Video"},
    {u"MO", u"Movie"},
    {u"MT", u"Movie Trailer"},
    {u"MV", u"Music Video"},
    {u"TS", u"Television Show"},
    {u"VC", u"Video Clip"},
};
// clang-format on

static_assert(std::size(kLanguages) == 136 && std::size(kAudioTypes) == 17 && std::size(kSubtitleTypes) == 17 &&
              std::size(kContentTypes) == 7);

// Shifts only A to Z, so digits, punctuation and code units above ASCII come back unchanged.
constexpr char16_t lowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The key: up to two bytes after the first separator found in the first N - 2 bytes, one space after
// the separator skipped, cut by the name's end or a NUL; each byte widened to one code unit.
std::u16string keyAfter(std::span<const std::byte> name, char separator) {
    // No separator could have two bytes behind it in so short a name.
    if (name.size() <= 2) return {};
    // The size serves as the "not found" mark. A real match lies at size - 3 or before, so the two
    // cannot be confused.
    std::size_t at = name.size();
    // The bound leaves two bytes behind the separator: in the five bytes "ab-en" the last index
    // tried is 2, which finds the "-", while in "abc-e" the "-" at 3 is not seen. The search ends
    // at the first separator, so "a-b-en" yields the key "b-" and not "en".
    for (std::size_t i = 0; i + 2 < name.size(); ++i) {
        if (static_cast<char>(name[i]) == separator) {
            at = i;
            break;
        }
    }
    if (at == name.size()) return {};
    // For "x - en" the separator is at 2, start becomes 3, the space there moves it to 4, and the
    // key is "en". A second space would become part of the key.
    std::size_t start = at + 1;
    if (start < name.size() && static_cast<char>(name[start]) == ' ') ++start;
    std::u16string key;
    // The name's end can cut the key to one unit: "x- e" gives "e", which equals no code because
    // the codes in the tables all have two.
    for (std::size_t i = start; i < name.size() && i < start + 2; ++i) {
        // Going through an unsigned byte keeps values above 0x7F positive, so 0xE9 becomes the
        // unit 0x00E9 whether or not plain char is signed.
        const auto byte = std::to_integer<std::uint8_t>(name[i]);
        if (byte == 0) break;
        key.push_back(static_cast<char16_t>(byte));
    }
    return key;
}

// Works for both row types, since it needs only their code and name. Row is deduced from the span,
// which is why callers pass what the table functions return: a plain array would not match the
// parameter.
template <typename Row>
std::u16string_view lookup(std::span<const Row> table, std::span<const std::byte> name, char separator,
                           bool lowerCaseCodes) {
    // The key is cut out once, before the scan. It is empty when the name has no usable separator
    // or a NUL comes right where the code should start.
    const std::u16string key = keyAfter(name, separator);
    if (key.empty()) return {};
    for (const Row& row : table) {
        // The sizes must agree before the units are compared, because the loop below indexes
        // row.code by the key's length.
        if (row.code.size() != key.size()) continue;
        bool same = true;
        // Lowering applies to the table's side only and the key is compared as it was read, so
        // "x-en" finds a language and "x-EN" does not. The loop ends at the first difference.
        for (std::size_t i = 0; i < key.size() && same; ++i)
            same = (lowerCaseCodes ? lowerAscii(row.code[i]) : row.code[i]) == key[i];
        if (same) return row.name;
    }
    return {};
}

}  // namespace

// The spans refer to arrays with static storage, so callers may keep them.
std::span<const LanguageRow> languageTable() { return kLanguages; }
std::span<const CodeRow> audioTypeTable() { return kAudioTypes; }
std::span<const CodeRow> subtitleTypeTable() { return kSubtitleTypes; }
std::span<const CodeRow> contentTypeTable() { return kContentTypes; }

// The last argument picks lower-case comparison, which of the four lookups only this one uses.
// "Track-de" gives "German".
std::u16string_view languageName(std::span<const std::byte> name) { return lookup(languageTable(), name, '-', true); }
// Codes are compared as text and not as numbers, so the leading zero counts: "Track;03" gives
// "Director Commentary", while "Track;3 " gives an empty name.
std::u16string_view audioTypeName(std::span<const std::byte> name) {
    return lookup(audioTypeTable(), name, ';', false);
}
// The numbers overlap with those of the audio types but mean other things: "03" is "Letterbox"
// here. The caller has to know the track's kind before it chooses a function.
std::u16string_view subtitleTypeName(std::span<const std::byte> name) {
    return lookup(subtitleTypeTable(), name, ';', false);
}
// These codes are capital letters and are compared exactly, so "Disc;MO" gives "Movie" and
// "Disc;mo" an empty name.
std::u16string_view contentTypeName(std::span<const std::byte> name) {
    return lookup(contentTypeTable(), name, ';', false);
}

// Only exact lower-case codes match. "de" gives "ger", "he" is searched as "iw" and gives "heb",
// and "iw" itself works too. Several codes may share a result, as "mo" and "ro" both give "rum",
// so the mapping cannot be reversed.
std::optional<std::string_view> threeLetterLanguageCode(std::string_view code) {
    // The current forms of the table's withdrawn codes name the same languages.
    static constexpr std::pair<std::string_view, std::u16string_view> kCurrentForms[] = {
        {"he", u"iw"}, {"id", u"in"}, {"jv", u"jw"}, {"yi", u"ji"}};
    // The table holds UTF-16 codes, so the input is widened one unit per character before it is
    // compared.
    std::u16string wide(code.begin(), code.end());
    // The test is against code, which stays as it was, and not against the replaced text, so one
    // substitution cannot set off another.
    for (const auto& [current, withdrawn] : kCurrentForms)
        if (code == current) wide = withdrawn;
    // A row without a three-letter form is passed over, so "sh" runs through to the end and gives
    // none instead of an empty code.
    for (const LanguageRow& row : kLanguages)
        if (row.code == wide && !row.threeLetter.empty()) return row.threeLetter;
    return std::nullopt;
}

}  // namespace vexo
