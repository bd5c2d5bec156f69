/*
 * Turns a POSIX locale name into a Windows language identifier with the help of one constant
 * table. The process environment supplies the name, the parser splits it into language, territory
 * and modifier, and the lookups then run from the most specific spelling to the least. Nothing is
 * cached, so a changed environment variable shows at the next call. The order of the lookups
 * matters, because a general row found too early would hide a more exact one.
 */
#include "platform/SystemLocale.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

// A name must be spelled just as the parser rebuilds it: language in lower case, territory in
// upper case, modifier in lower case, no codeset. A row spelled otherwise would never be found by
// FindExact. Mark one row per language as main, since FindMain takes the first marked row it
// meets.
struct TLocaleId {
    std::string_view name;   // "ll_TT" or "ll_TT@modifier"
    std::uint16_t id;
    bool main;               // the language's identifier when the territory is missing or unknown
};

// POSIX names of the Windows identifiers the translation engine knows, plus common languages it
// does not know (they lead to English there, but the log names them truthfully).
constexpr TLocaleId kLocaleIds[] = {
    // Chinese
    {"zh_CN", 0x0804, true}, {"zh_HK", 0x0C04, false}, {"zh_MO", 0x1404, false}, {"zh_SG", 0x1004, false},
    {"zh_TW", 0x0404, false},
    // Czech, Slovak, Danish
    {"cs_CZ", 0x0405, true}, {"sk_SK", 0x041B, true}, {"da_DK", 0x0406, true},
    // German and Sorbian
    {"de_DE", 0x0407, true}, {"de_AT", 0x0C07, false}, {"de_LI", 0x1407, false}, {"de_LU", 0x1007, false},
    {"de_CH", 0x0807, false}, {"de_BE", 0x0407, false}, {"de_IT", 0x0407, false}, {"dsb_DE", 0x082E, true},
    {"hsb_DE", 0x042E, true},
    // English and languages shown in English
    {"en_US", 0x0409, true}, {"en_AU", 0x0C09, false}, {"en_BZ", 0x2809, false}, {"en_CA", 0x1009, false},
    {"en_AG", 0x2409, false}, {"en_IN", 0x4009, false}, {"en_IE", 0x1809, false}, {"en_JM", 0x2009, false},
    {"en_MY", 0x4409, false}, {"en_NZ", 0x1409, false}, {"en_PH", 0x3409, false}, {"en_SG", 0x4809, false},
    {"en_ZA", 0x1C09, false}, {"en_TT", 0x2C09, false}, {"en_GB", 0x0809, false}, {"en_ZW", 0x3009, false},
    {"af_ZA", 0x0436, true}, {"as_IN", 0x044D, true}, {"ga_IE", 0x083C, true}, {"mt_MT", 0x043A, true},
    {"moh_CA", 0x047C, true}, {"nso_ZA", 0x046C, true}, {"tn_ZA", 0x0432, true}, {"cy_GB", 0x0452, true},
    {"xh_ZA", 0x0434, true}, {"zu_ZA", 0x0435, true},
    // Spanish and neighbours
    {"es_ES", 0x0C0A, true}, {"es_AR", 0x2C0A, false}, {"es_BO", 0x400A, false}, {"es_CL", 0x340A, false},
    {"es_CO", 0x240A, false}, {"es_CR", 0x140A, false}, {"es_DO", 0x1C0A, false}, {"es_EC", 0x300A, false},
    {"es_SV", 0x440A, false}, {"es_GT", 0x100A, false}, {"es_HN", 0x480A, false}, {"es_MX", 0x080A, false},
    {"es_NI", 0x4C0A, false}, {"es_PA", 0x180A, false}, {"es_PY", 0x3C0A, false}, {"es_PE", 0x280A, false},
    {"es_PR", 0x500A, false}, {"es_US", 0x540A, false}, {"es_UY", 0x380A, false}, {"es_VE", 0x200A, false},
    {"eu_ES", 0x042D, true}, {"ca_ES", 0x0403, true}, {"gl_ES", 0x0456, true},
    // French and neighbours
    {"fr_FR", 0x040C, true}, {"fr_BE", 0x080C, false}, {"fr_CA", 0x0C0C, false}, {"fr_LU", 0x140C, false},
    {"fr_MC", 0x180C, false}, {"fr_CH", 0x100C, false}, {"gsw_FR", 0x0484, true}, {"br_FR", 0x047E, true},
    {"lb_LU", 0x046E, true}, {"oc_FR", 0x0482, true},
    // Greek, Italian, Japanese, Lithuanian
    {"el_GR", 0x0408, true}, {"it_IT", 0x0410, true}, {"it_CH", 0x0810, false}, {"ja_JP", 0x0411, true},
    {"lt_LT", 0x0427, true},
    // Dutch and Frisian
    {"nl_NL", 0x0413, true}, {"nl_BE", 0x0813, false}, {"fy_NL", 0x0462, true},
    // Norwegian ("no" is the older name of Bokmal)
    {"nb_NO", 0x0414, true}, {"no_NO", 0x0414, true}, {"nn_NO", 0x0814, true},
    // Polish, Portuguese
    {"pl_PL", 0x0415, true}, {"pt_BR", 0x0416, true}, {"pt_PT", 0x0816, false},
    // Russian and languages shown in Russian
    {"ru_RU", 0x0419, true}, {"hy_AM", 0x042B, true}, {"az_AZ", 0x042C, true}, {"az_AZ@cyrillic", 0x082C, false},
    {"ba_RU", 0x046D, true}, {"be_BY", 0x0423, true}, {"ka_GE", 0x0437, true}, {"kk_KZ", 0x043F, true},
    {"ky_KG", 0x0440, true}, {"tg_TJ", 0x0428, true}, {"tt_RU", 0x0444, true}, {"uk_UA", 0x0422, true},
    {"uz_UZ", 0x0443, true}, {"uz_UZ@cyrillic", 0x0843, false}, {"sah_RU", 0x0485, true},
    // Serbian (Cyrillic unless @latin)
    {"sr_RS", 0x0C1A, true}, {"sr_RS@latin", 0x081A, false}, {"sr_ME", 0x0C1A, false},
    {"sr_ME@latin", 0x081A, false}, {"sr_BA", 0x1C1A, false}, {"sr_BA@latin", 0x181A, false},
    // Swedish, Turkish, Vietnamese
    {"sv_SE", 0x041D, true}, {"sv_FI", 0x081D, false}, {"tr_TR", 0x041F, true}, {"vi_VN", 0x042A, true},
    // Languages without texts of their own
    {"sq_AL", 0x041C, true}, {"hu_HU", 0x040E, true}, {"fi_FI", 0x040B, true}, {"ro_RO", 0x0418, true},
    {"hr_HR", 0x041A, true}, {"sl_SI", 0x0424, true}, {"et_EE", 0x0425, true}, {"lv_LV", 0x0426, true},
    {"he_IL", 0x040D, true}, {"ar_SA", 0x0401, true}, {"th_TH", 0x041E, true}, {"ko_KR", 0x0412, true},
    {"hi_IN", 0x0439, true}, {"id_ID", 0x0421, true}, {"is_IS", 0x040F, true}, {"bg_BG", 0x0402, true},
    {"mk_MK", 0x042F, true}, {"ms_MY", 0x043E, true}, {"fa_IR", 0x0429, true}, {"bs_BA", 0x141A, true},
    {"sw_KE", 0x0441, true}, {"ta_IN", 0x0449, true}, {"bn_IN", 0x0445, true},
};

// The answer when no language was chosen at all; it equals the "en_US" row.
constexpr std::uint16_t kEnglishUnitedStates = 0x0409;
// The answer when a language was given but has no main row, which keeps it distinct from English.
constexpr std::uint16_t kNeutral = 0x0000;

// Compares byte for byte, so the caller must have folded the case before. The result points into
// the constant table and stays valid for the whole run.
const TLocaleId* FindExact(const std::string& name) {
    for (const auto& e : kLocaleIds)
        if (e.name == name) return &e;
    return nullptr;
}

// Finds the row that stands for a language alone: "pt" gives the "pt_BR" row (0x0416), because
// "pt_PT" is not marked main.
const TLocaleId* FindMain(const std::string& language) {
    for (const auto& e : kLocaleIds) {
        // The part before the underscore is compared as a whole, so "n" does not match "nb_NO".
        const auto underscore = e.name.find('_');
        if (e.main && e.name.substr(0, underscore) == language) return &e;
    }
    return nullptr;
}

}  // namespace

// "sr_RS.UTF-8@latin" splits into "sr", "RS" and "latin", and the row "sr_RS@latin" gives 0x081A.
// "de_XX" has no row of its own, so FindMain("de") gives 0x0407.
std::uint16_t LanguageIdFromPosixLocale(const std::string& locale) {
    // language[_TERRITORY][.codeset][@modifier]
    std::string language;
    std::string territory;
    std::string modifier;
    std::size_t i = 0;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 0x7F become where char is signed.
    while (i < locale.size() && locale[i] != '_' && locale[i] != '.' && locale[i] != '@')
        language += static_cast<char>(std::tolower(static_cast<unsigned char>(locale[i++])));
    // A territory counts only directly after the language; "de.UTF-8" leaves it empty.
    if (i < locale.size() && locale[i] == '_') {
        ++i;
        while (i < locale.size() && locale[i] != '.' && locale[i] != '@')
            territory += static_cast<char>(std::toupper(static_cast<unsigned char>(locale[i++])));
    }
    if (const auto at = locale.find('@'); at != std::string::npos) {
        for (std::size_t k = at + 1; k < locale.size() && locale[k] != '.'; ++k)
            modifier += static_cast<char>(std::tolower(static_cast<unsigned char>(locale[k])));
    }

    // Must come before the table lookups: "C.UTF-8" is cut at the dot to "c", which has no row and
    // would otherwise end as neutral.
    if (language.empty() || language == "c" || language == "posix") return kEnglishUnitedStates;

    const std::string base = language + "_" + territory;
    if (!territory.empty()) {
        // The name with its modifier goes first, since "sr_RS" alone would already match and give
        // the Cyrillic identifier. A modifier without a row, as in "de_DE@euro", falls through to
        // the plain "de_DE".
        if (!modifier.empty())
            if (const TLocaleId* e = FindExact(base + "@" + modifier)) return e->id;
        if (const TLocaleId* e = FindExact(base)) return e->id;
    }
    // Reached without a territory or with one the table lacks. A modifier plays no part here.
    if (const TLocaleId* e = FindMain(language)) return e->id;
    return kNeutral;
}

std::string ProcessMessagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as unset, so LC_ALL="" lets LC_MESSAGES decide.
        // The text is copied into the returned string, so later changes to the environment cannot
        // touch it.
        if (value && *value) return value;
    }
    return {};
}

std::uint16_t SystemDefaultLanguageId() { return LanguageIdFromPosixLocale(ProcessMessagesLocale()); }
