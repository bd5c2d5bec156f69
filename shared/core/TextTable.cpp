/*
 * Indexes the entry array by resource id once, in the constructor; lookups by id then use that
 * map, while TextIdsOf walks the array again. Entries and texts are held as plain pointers, so
 * both must outlive the table.
 */
#include "shared/core/TextTable.h"

#include <algorithm>

#include "shared/core/drellLanguage.h"

TTextTable::TTextTable(const TTextTableEntry* entries, std::size_t count) : entries_(entries), count_(count) {
    byResource_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const TTextTableEntry& e = entries[i];
        if (e.TextId < 0) continue;
        const int languageId = TdrellLanguage::IdFromCode(e.Language ? e.Language : "");
        if (languageId <= 0) {
            const std::string code = e.Language ? e.Language : "";
            if (std::find(unknownLanguages_.begin(), unknownLanguages_.end(), code) == unknownLanguages_.end())
                unknownLanguages_.push_back(code);
            continue;
        }
        // The first entry wins when two share a resource id, since emplace never overwrites. Text
        // 12 with language id 10000 gets key 12 + 2000 = 2012.
        byResource_.emplace(e.TextId + languageId / 5, e.Text);
    }
}

const char* TTextTable::FindResource(int resourceId) const {
    const auto it = byResource_.find(resourceId);
    return it == byResource_.end() ? nullptr : it->second;
}

const char* TTextTable::FindText(int textId, int languageId) const {
    // Without this check, textId -1 in language 20000 would give 3999, which is text 1999 of
    // language 10000.
    if (textId < 0 || languageId <= 0) return nullptr;
    return FindResource(textId + languageId / 5);
}

std::vector<int> TTextTable::TextIdsOf(int languageId) const {
    std::vector<int> ids;
    for (std::size_t i = 0; i < count_; ++i) {
        const TTextTableEntry& e = entries_[i];
        if (e.TextId >= 0 && TdrellLanguage::IdFromCode(e.Language ? e.Language : "") == languageId)
            ids.push_back(e.TextId);
    }
    // Sorting comes first because unique drops only adjacent duplicates.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::vector<std::string> TTextTable::UnknownLanguages() const { return unknownLanguages_; }
