#pragma once
// The compiled-in text tables of the programs: our counterpart of the string resources.
//
// The text with id N in the language with language id L is the string resource N + L / 5
// (German 10000: N + 2000, English 20000: N + 4000). The tables are compiled at build time from
// resources/texts/<program>.texts (see TextTableSource.h for the source form); the language of
// an entry is a language code of the language table (TdrellLanguage), e.g. "en" or "de".

#include <cstddef>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

struct TTextTableEntry {
    const char* Language;   // language code
    int TextId;             // 0..1999
    const char* Text;       // UTF-8, a line break is one LF
};

class TTextTable {
public:
    TTextTable(const TTextTableEntry* entries, std::size_t count);
    TTextTable(const TTextTable&) = delete;
    TTextTable& operator=(const TTextTable&) = delete;

    // The text of a string resource id; nullptr when the table has no such resource.
    const char* FindResource(int resourceId) const;
    // The text of id textId in the language with that language id; nullptr when missing.
    const char* FindText(int textId, int languageId) const;
    bool HasText(int textId, int languageId) const { return FindText(textId, languageId) != nullptr; }

    std::span<const TTextTableEntry> Entries() const { return {entries_, count_}; }
    // The text ids that have a text in a language, ascending.
    std::vector<int> TextIdsOf(int languageId) const;
    // Language codes of entries that the language table does not know (those entries are unused).
    std::vector<std::string> UnknownLanguages() const;

private:
    const TTextTableEntry* entries_ = nullptr;
    std::size_t count_ = 0;
    std::unordered_map<int, const char*> byResource_;
    std::vector<std::string> unknownLanguages_;
};

// The tables of the two programs (generated sources, compiled into corvantis_core).
const TTextTable& GeneratorTextTable();
const TTextTable& ReaderTextTable();
