#pragma once
// The objects a PDF document's cross-reference table holds (its latest revision: objects that a
// later update replaced or deleted are not among them), as a sorted list of numbers and
// generations. Takes a few bytes per object, whatever the highest object number: a document may
// number its objects sparsely, up to two thousand million.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>

#include <algorithm>
#include <map>
#include <utility>
#include <cstddef>
#include <cstdint>
#include <vector>

class TPdfObjectIndex {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    explicit TPdfObjectIndex(QPDF& pdf) {
        std::vector<std::pair<std::uint64_t, bool>> entries;
        {
            const std::map<QPDFObjGen, QPDFXRefEntry> table = pdf.getXRefTable();
            entries.reserve(table.size());
            for (const auto& [og, entry] : table) {
                if (entry.getType() != 1 && entry.getType() != 2) continue;  // deleted
                entries.emplace_back(Key(og), entry.getType() == 2);
                if (entry.getType() == 2) ++containers_[entry.getObjStreamNumber()];
            }
        }
        std::sort(entries.begin(), entries.end());
        keys_.reserve(entries.size());
        packed_.reserve(entries.size());
        for (const auto& [key, packed] : entries) {
            keys_.push_back(key);
            packed_.push_back(packed);
        }
    }

    std::size_t Size() const { return keys_.size(); }
    // The object's place in the list; kNone when the table does not hold it.
    std::size_t Find(const QPDFObjGen& og) const {
        const std::uint64_t key = Key(og);
        const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
        return at != keys_.end() && *at == key ? static_cast<std::size_t>(at - keys_.begin()) : kNone;
    }
    QPDFObjGen At(std::size_t index) const {
        return QPDFObjGen(static_cast<int>(keys_[index] >> 32), static_cast<int>(keys_[index] & 0xFFFFFFFFu));
    }
    // Whether the object lies in an object stream.
    bool Packed(std::size_t index) const { return packed_[index]; }
    // The object streams the table names, each with the number of objects it holds.
    const std::map<int, std::size_t>& Containers() const { return containers_; }

private:
    static std::uint64_t Key(const QPDFObjGen& og) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(og.getObj())) << 32) |
               static_cast<std::uint32_t>(og.getGen());
    }
    std::vector<std::uint64_t> keys_;
    std::vector<bool> packed_;
    std::map<int, std::size_t> containers_;
};
