/*
 * Turns a two-letter language code into its three-letter form by a search through a fixed table.
 * Several rows may share one result, since withdrawn codes stand beside their current forms: "iw"
 * and "he" both give "heb", "in" and "id" both give "ind".
 */
#include "support/LanguageCodes.h"

#include <algorithm>
#include <utility>

namespace vexo::cli {

namespace {

// Every code of the stream names' language table, and the current forms of its withdrawn ones.
constexpr std::pair<std::string_view, std::string_view> kCodes[] = {
    {"aa", "aar"}, {"ab", "abk"}, {"af", "afr"}, {"am", "amh"}, {"ar", "ara"}, {"as", "asm"}, {"ay", "aym"},
    {"az", "aze"}, {"ba", "bak"}, {"be", "bel"}, {"bg", "bul"}, {"bh", "bih"}, {"bi", "bis"}, {"bn", "ben"},
    {"bo", "tib"}, {"br", "bre"}, {"ca", "cat"}, {"co", "cos"}, {"cs", "cze"}, {"cy", "wel"}, {"da", "dan"},
    {"de", "ger"}, {"dz", "dzo"}, {"el", "gre"}, {"en", "eng"}, {"eo", "epo"}, {"es", "spa"}, {"et", "est"},
    {"eu", "baq"}, {"fa", "per"}, {"fi", "fin"}, {"fj", "fij"}, {"fo", "fao"}, {"fr", "fre"}, {"fy", "fry"},
    {"ga", "gle"}, {"gd", "gla"}, {"gl", "glg"}, {"gn", "grn"}, {"gu", "guj"}, {"ha", "hau"}, {"he", "heb"},
    {"hi", "hin"}, {"hr", "hrv"}, {"hu", "hun"}, {"hy", "arm"}, {"ia", "ina"}, {"id", "ind"}, {"ie", "ile"},
    {"ik", "ipk"}, {"in", "ind"}, {"is", "ice"}, {"it", "ita"}, {"iw", "heb"}, {"ja", "jpn"}, {"ji", "yid"},
    {"jv", "jav"}, {"jw", "jav"}, {"ka", "geo"}, {"kk", "kaz"}, {"kl", "kal"}, {"km", "khm"}, {"kn", "kan"},
    {"ko", "kor"}, {"ks", "kas"}, {"ku", "kur"}, {"ky", "kir"}, {"la", "lat"}, {"ln", "lin"}, {"lo", "lao"},
    {"lt", "lit"}, {"lv", "lav"}, {"mg", "mlg"}, {"mi", "mao"}, {"mk", "mac"}, {"ml", "mal"}, {"mn", "mon"},
    {"mo", "rum"}, {"mr", "mar"}, {"ms", "may"}, {"mt", "mlt"}, {"my", "bur"}, {"na", "nau"}, {"ne", "nep"},
    {"nl", "dut"}, {"no", "nor"}, {"oc", "oci"}, {"om", "orm"}, {"or", "ori"}, {"pa", "pan"}, {"pl", "pol"},
    {"ps", "pus"}, {"pt", "por"}, {"qu", "que"}, {"rm", "roh"}, {"rn", "run"}, {"ro", "rum"}, {"ru", "rus"},
    {"rw", "kin"}, {"sa", "san"}, {"sd", "snd"}, {"sg", "sag"}, {"si", "sin"}, {"sk", "slo"}, {"sl", "slv"},
    {"sm", "smo"}, {"sn", "sna"}, {"so", "som"}, {"sq", "alb"}, {"sr", "srp"}, {"ss", "ssw"}, {"st", "sot"},
    {"su", "sun"}, {"sv", "swe"}, {"sw", "swa"}, {"ta", "tam"}, {"te", "tel"}, {"tg", "tgk"}, {"th", "tha"},
    {"ti", "tir"}, {"tk", "tuk"}, {"tl", "tgl"}, {"tn", "tsn"}, {"to", "ton"}, {"tr", "tur"}, {"ts", "tso"},
    {"tt", "tat"}, {"tw", "twi"}, {"uk", "ukr"}, {"ur", "urd"}, {"uz", "uzb"}, {"vi", "vie"}, {"vo", "vol"},
    {"wo", "wol"}, {"xh", "xho"}, {"yi", "yid"}, {"yo", "yor"}, {"zh", "chi"}, {"zu", "zul"},
};

}  // namespace

// The match is exact and case-sensitive: "de" gives "ger", while "DE", "de-AT" and an empty code
// match no row and give "und". The result is a string of its own, so the caller need not keep the
// argument.
std::string threeLetterLanguage(std::string_view twoLetter) {
    // The rows are tried one after another, so the lookup does not depend on the table being
    // sorted; if a code stood in two rows, the first would win.
    const auto* found = std::find_if(std::begin(kCodes), std::end(kCodes),
                                     [&](const auto& row) { return row.first == twoLetter; });
    // The end pointer means no row matched and must not be dereferenced, so it is tested before
    // the second column is read.
    return std::string(found == std::end(kCodes) ? "und" : found->second);
}

}  // namespace vexo::cli
