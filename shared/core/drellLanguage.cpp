/*
 * Translates between language ids, display names and codes through one constant table, and keeps a
 * chosen and a system language per object. Nearly all token handling goes through ParseLanguage,
 * where -1 means invalid while 0 is the valid id of Auto, so callers test for id >= 0 and not for
 * id > 0. The list functions split at ";", parse each token and drop the invalid ones. The
 * effective language is worked out on each request from the two stored ids.
 */
#include "shared/core/drellLanguage.h"

#include <algorithm>
#include <array>

#include "shared/core/ZyfileText.h"

namespace {

// Missing texts are empty strings, not null, because the lookups dereference both pointers without
// a check. The first code word is the one that CodeOfId gives out.
struct TLanguageRow {
    int id;
    const char* displayName;   // UTF-8; empty: none
    const char* codes;         // code words; empty: none
};

// The language table. 50000 is a known id without name, code or texts of its own. Every language
// is named in its own language and script, as the language lists show it to the publisher.
constexpr std::array<TLanguageRow, 24> kLanguages{{
    {0, "Auto", "auto"},
    {10000, "Deutsch", "de;dt"},
    {20000, "English", "en;us;uk"},
    {30000, "Fran\u00e7ais", "fr"},
    {40000, "Italiano", "it"},
    {50000, "", ""},
    {60000, "Portugu\u00eas", "por;br;pt"},
    {70000, "Nederlands", "nl"},
    {80000, "Svenska", "se;sw"},
    {90000, "Espa\u00f1ol", "es"},
    {100000, "Norsk", "no;nor"},
    {110000, "Dansk", "dk;dan"},
    {120000, "Srpski", "rs;srb"},
    {130000, "\u010Ce\u0161tina", "cs;cz"},
    {140000, "Polski", "pl;pol"},
    {150000, "T\u00fcrkiye", "tr"},
    {160000, "\u7B80\u4F53\u4E2D\u6587", "chs"},
    {170000, "\u7E41\u9AD4\u4E2D\u6587", "cht"},
    {180000, "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC", "gr"},
    {190000, "Lietuvi\u0173", "lith"},
    {200000, "\u65E5\u672C\u8A9E", "jp"},
    {210000, "\u0420\u0443\u0441\u0441\u043A\u0438\u0439", "ru;rus"},
    {220000, "Ti\u1EBFng Vi\u1EC7t", "vi;vie"},
    {230000, "\u0411\u044A\u043B\u0433\u0430\u0440\u0441\u043A\u0438", "bg;bul"},
}};

const TLanguageRow* RowOf(int id) {
    for (const auto& row : kLanguages)
        if (row.id == id) return &row;
    return nullptr;
}

bool IsWordBoundary(char c) { return c == ' ' || c == ';' || c == ','; }

TStrings SplitTokens(const std::string& tokenList) {
    TStrings tokens;
    SplitToList(tokenList, ";", tokens);
    return tokens;
}

}  // namespace

bool IsWordInList(const std::string& token, const std::string& list) {
    const std::string t = LowerCaseText(token);
    const std::string l = LowerCaseText(list);
    if (t.empty()) return false;
    // Goes through all occurrences, since one inside a longer word may come before the whole word:
    // in "nor;no" the first "no" is followed by "r" and fails, the second is accepted.
    for (int n = 1;; ++n) {
        const int pos = PosNth(t, l, n);   // 1-based; overlapping occurrences count
        if (pos <= 0) return false;
        const std::size_t start = static_cast<std::size_t>(pos - 1);
        const std::size_t end = start + t.size();
        const bool before = start == 0 || IsWordBoundary(l[start - 1]);
        const bool after = end >= l.size() || IsWordBoundary(l[end]);
        if (before && after) return true;
    }
}

std::string FirstListWord(const std::string& list) {
    // The order of the separators counts, not their position: "a b;c" gives "a b", because ";" is
    // tried before the blank.
    for (const char sep : {';', ' ', ','}) {
        const auto pos = list.find(sep);
        if (pos != std::string::npos) return list.substr(0, pos);
    }
    return list;
}

int LanguageIdFromName(const std::string& displayName) {
    for (const auto& row : kLanguages)
        if (row.id > 0 && *row.displayName && displayName == row.displayName) return row.id;
    return 0;
}

int TdrellLanguage::ParseLanguage(const std::string& token) {
    int number = -1;
    if (!TryTextToInt(token, number)) number = -1;
    if (number >= 0) {
        // Small numbers are the short form: 2 means 20000, 0 means Auto.
        const long long id = number < 100 ? static_cast<long long>(number) * 10000 : number;
        // 230000 is the highest id of the table; a new row above it also needs this limit raised.
        return id <= 230000 && IsKnownId(static_cast<int>(id)) ? static_cast<int>(id) : -1;
    }
    // Reached by text that is no number and by negative numbers.
    return IdFromCode(token);
}

bool TdrellLanguage::IsValidLanguage(const std::string& token) { return ParseLanguage(token) >= 0; }

bool TdrellLanguage::IsKnownId(int id) { return RowOf(id) != nullptr; }

int TdrellLanguage::IdFromCode(const std::string& token) {
    for (const auto& row : kLanguages)
        if (*row.codes && IsWordInList(token, row.codes)) return row.id;
    return -1;
}

std::string TdrellLanguage::DisplayNameOfId(int id) {
    const TLanguageRow* row = RowOf(id);
    return row ? row->displayName : "";
}

std::string TdrellLanguage::CodeOfId(int id) {
    const TLanguageRow* row = RowOf(id);
    return row ? FirstListWord(row->codes) : "";
}

std::string TdrellLanguage::CodeListOfId(int id) {
    const TLanguageRow* row = RowOf(id);
    return row ? row->codes : "";
}

std::string TdrellLanguage::DisplayNameOf(const std::string& token) {
    const int id = ParseLanguage(token);
    return id < 0 ? "" : DisplayNameOfId(id);
}

std::string TdrellLanguage::CodeOf(const std::string& token) {
    const int id = ParseLanguage(token);
    // Going through the id reduces every synonym to the row's first code: "us" gives 20000 and
    // then "en".
    return id < 0 ? "" : CodeOfId(id);
}

int TdrellLanguage::IdFromListItem(const TStrings& list, int index) {
    // An index outside the list counts as Auto (0), while an existing line that is no valid token
    // gives -1.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return 0;
    return ParseLanguage(list[static_cast<std::size_t>(index)]);
}

int TdrellLanguage::IndexInList(const std::string& token, const TStrings& list) {
    const std::string name = DisplayNameOf(token);
    // Without this test the valid but nameless 50000 would match an empty line.
    if (name.empty()) return -1;
    const auto it = std::find(list.begin(), list.end(), name);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

int TdrellLanguage::NthLanguageOfList(const std::string& tokenList, int n) {
    int count = 0;
    for (const auto& token : SplitTokens(tokenList)) {
        const int id = ParseLanguage(token);
        // Invalid tokens do not advance the count: in "xx;de;2" the second language is 20000.
        if (id >= 0 && ++count == n) return id;
    }
    return 0;
}

bool TdrellLanguage::ListHasLanguage(const std::string& tokenList, int id) {
    for (const auto& token : SplitTokens(tokenList)) {
        const int tokenId = ParseLanguage(token);
        // The first test keeps an id of -1 from matching an invalid token.
        if (tokenId >= 0 && tokenId == id) return true;
    }
    return false;
}

int TdrellLanguage::SingleLanguageOfList(const std::string& tokenList) {
    int count = 0;
    int single = 0;
    for (const auto& token : SplitTokens(tokenList)) {
        const int id = ParseLanguage(token);
        if (id < 0) continue;
        // Repeats are counted too, so "de;de" gives 0 as several languages do.
        ++count;
        single = id;
    }
    if (count == 0) return kLanguageEnglish;
    return count == 1 ? single : 0;
}

void TdrellLanguage::DisplayNamesOfList(const std::string& tokenList, TStrings& names) {
    // Appends without clearing names first; FillDisplayNameList relies on this only for an empty
    // cache.
    for (const auto& token : SplitTokens(tokenList))
        if (const int id = ParseLanguage(token); id >= 0) names.push_back(DisplayNameOfId(id));
}

void TdrellLanguage::IdsOfList(const std::string& tokenList, TStrings& ids) {
    for (const auto& token : SplitTokens(tokenList))
        if (const int id = ParseLanguage(token); id >= 0) ids.push_back(std::to_string(id));
}

bool TdrellLanguage::CodeListHasCode(const std::string& codeList, const std::string& code) {
    // An empty code never matches, not even an empty item in the list.
    if (code.empty()) return false;
    for (const auto& item : SplitTokens(codeList))
        if (SameText(item, code)) return true;
    return false;
}

// With firstToken "de" and the list "us;dt;2" the codes are "de" and "en": "dt" and "2" lead to
// codes already present.
std::string TdrellLanguage::CodesOfList(const std::string& tokenList, const std::string& firstToken) {
    TStrings codes;
    auto add = [&codes](const std::string& token) {
        const std::string code = CodeOf(token);
        // A valid token without a code (50000) adds nothing; present codes are not repeated.
        if (code.empty()) return;
        for (const auto& present : codes)
            if (SameText(present, code)) return;
        codes.push_back(code);
    };
    add(firstToken);
    for (const auto& token : SplitTokens(tokenList)) add(token);
    return JoinList(";", codes);
}

void TdrellLanguage::SetLanguage(const std::string& token) {
    const int id = ParseLanguage(token);
    // An invalid token keeps the earlier choice; "auto" stores 0 and so hands over to the system
    // language.
    if (id >= 0) ChosenLanguageId = id;
}

void TdrellLanguage::SetSystemLanguage(const std::string& token) {
    const int id = ParseLanguage(token);
    if (id >= 0) SystemLanguageId = id;
}

int TdrellLanguage::GetLanguageId() const { return ChosenLanguageId > 0 ? ChosenLanguageId : SystemLanguageId; }

// Table ids are multiples of 10000, so the division is exact and neighbouring languages lie 2000
// apart: 20000 gives 4000.
int TdrellLanguage::ResourceBase() const { return GetLanguageId() / 5; }

int TdrellLanguage::FirstLanguageUnlessCurrent(const std::string& tokenList) const {
    // This test comes first, so -1 tells the caller that no change of language is needed; with
    // English in effect, "de;fr" gives 10000.
    if (ListHasLanguage(tokenList, GetLanguageId())) return -1;
    for (const auto& token : SplitTokens(tokenList))
        if (const int id = ParseLanguage(token); id >= 0) return id;
    return 0;
}

int TdrellLanguage::FillDisplayNameList(TStrings& target, int languageId, TStrings& cache,
                                        const std::string& tokenList) const {
    target.clear();
    // A filled cache is used as it is and tokenList is then ignored, so the caller has to empty
    // the cache when the list changes.
    if (cache.empty()) DisplayNamesOfList(tokenList, cache);
    // Sorting works on the copy, which leaves the cache in token order.
    target = cache;
    std::stable_sort(target.begin(), target.end(),
                     [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    // The index must be looked up after the sort, as it refers to the sorted lines.
    int index = IndexInList(std::to_string(languageId), target);
    if (index < 0) index = IndexInList(std::to_string(kLanguageEnglish), target);
    if (index < 0) index = 0;
    // For an empty target the fallback index 0 is out of range and becomes -1.
    return static_cast<std::size_t>(index) < target.size() ? index : -1;
}
