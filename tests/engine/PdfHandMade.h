#pragma once
// PDF files written byte by byte, for structures the PDF library's writer never makes:
// incremental updates (with a cross-reference table or stream and /Prev), hybrid-reference files,
// object streams (also with /Extends), free lists, generations above 0, object 0 in use, sparse
// object numbers, damaged or missing cross-reference sections.

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace handmade {

enum class TXRef {
    Table,   // a cross-reference table and a trailer
    Stream,  // a cross-reference stream
    Hybrid,  // a table for objects at offsets, and /XRefStm naming a stream for those in object streams
    None,    // no cross-reference section at all, only a trailer (a reader has to rebuild it)
};

class TPdfFile {
public:
    explicit TPdfFile(const std::string& version = "1.7") { bytes_ = "%PDF-" + version + "\n%\xe2\xe3\xcf\xd3\n"; }

    // An object at its offset, in the revision being written.
    void Object(long long number, const std::string& body, int generation = 0) {
        Note(number, {1, static_cast<long long>(bytes_.size()), generation});
        bytes_ += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
    }
    // A stream object from its dictionary entries (without /Length) and its data.
    void Stream(long long number, const std::string& entries, const std::string& data, int generation = 0) {
        Object(number,
               "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream",
               generation);
    }
    // A stream whose /Length is the object `lengthObject`, written after it.
    void StreamWithIndirectLength(long long number, const std::string& entries, const std::string& data,
                                  long long lengthObject) {
        Object(number, "<< " + entries + " /Length " + std::to_string(lengthObject) + " 0 R >>\nstream\n" + data +
                           "\nendstream");
        Object(lengthObject, std::to_string(data.size()));
    }
    // An object stream holding the objects (number, text) in this order; `entries` adds to its
    // dictionary (/Extends).
    void ObjectStream(long long number, const std::vector<std::pair<long long, std::string>>& objects,
                      const std::string& entries = "") {
        std::string head, body;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            head += std::to_string(objects[i].first) + " " + std::to_string(body.size()) + " ";
            body += objects[i].second + "\n";
        }
        Stream(number,
               "/Type /ObjStm /N " + std::to_string(objects.size()) + " /First " + std::to_string(head.size()) + " " +
                   entries,
               head + body);
        for (std::size_t i = 0; i < objects.size(); ++i)
            Note(objects[i].first, {2, number, static_cast<int>(i)});
    }
    // The object is deleted in this revision; a later object of that number gets `nextGeneration`.
    void Free(long long number, int nextGeneration = 1) { Note(number, {0, 0, nextGeneration}); }
    // The cross-reference entry of object 0 in this revision points at an offset, as in use.
    void ObjectZeroInUse(long long offset) { Note(0, {1, offset, 0}); }
    // The offsets of the next table are off by this many bytes.
    void ShiftOffsets(long long shift) { shift_ = shift; }
    std::size_t Size() const { return bytes_.size(); }

    // Ends the revision: its cross-reference section (only the entries this revision wrote) and
    // its trailer, with /Size, /Prev and the given entries (/Root ...).
    void EndRevision(TXRef kind, const std::string& trailerEntries) {
        // Free entries form a list from object 0 through the deleted objects.
        std::vector<long long> freed;
        for (auto& [number, entry] : entries_)
            if (entry.Type == 0 && number != 0) freed.push_back(number);
        if (!freed.empty() || first_) {
            if (!entries_.count(0) || entries_[0].Type == 0)
                entries_[0] = {0, freed.empty() ? 0 : freed.front(), 65535};
            for (std::size_t i = 0; i < freed.size(); ++i)
                entries_[freed[i]].Offset = i + 1 < freed.size() ? freed[i + 1] : 0;
        }
        std::string trailer = "/Size " + std::to_string(size_) + " " + trailerEntries;
        if (lastXref_ >= 0) trailer += " /Prev " + std::to_string(lastXref_);
        if (kind == TXRef::Stream) {
            lastXref_ = WriteXRefStream(entries_, trailer);
        } else if (kind == TXRef::Hybrid) {
            std::map<long long, TEntry> packed, loose;
            for (auto& [number, entry] : entries_) (entry.Type == 2 ? packed : loose)[number] = entry;
            const long long stream = WriteXRefStream(packed, "/Size " + std::to_string(size_ + 1), false);
            lastXref_ = WriteTable(loose, trailer + " /XRefStm " + std::to_string(stream));
        } else if (kind == TXRef::Table) {
            lastXref_ = WriteTable(entries_, trailer);
        } else {
            bytes_ += "trailer\n<< " + trailer + " >>\n%%EOF\n";
        }
        entries_.clear();
        first_ = false;
        shift_ = 0;
    }

    const std::string& Bytes() const { return bytes_; }

private:
    struct TEntry {
        int Type = 0;
        long long Offset = 0;  // offset, object stream, or next free object
        int Third = 0;         // generation, or index in the object stream
    };

    void Note(long long number, TEntry entry) {
        entries_[number] = entry;
        if (number + 1 > size_) size_ = number + 1;
    }

    // The entries in runs of consecutive numbers, as cross-reference sections list them: `run`
    // with each run's first number and length, then `entry` for each of its entries.
    template <typename Run, typename Entry>
    static void ForEachRun(const std::map<long long, TEntry>& entries, Run run, Entry entry) {
        for (auto it = entries.begin(); it != entries.end();) {
            auto end = it;
            long long count = 0;
            while (end != entries.end() && end->first == it->first + count) {
                ++end;
                ++count;
            }
            run(it->first, count);
            for (; it != end; ++it) entry(it->second);
        }
    }

    long long WriteTable(const std::map<long long, TEntry>& entries, const std::string& trailer) {
        const long long at = static_cast<long long>(bytes_.size());
        bytes_ += "xref\n";
        ForEachRun(entries, [&](long long first, long long count) {
            bytes_ += std::to_string(first) + " " + std::to_string(count) + "\n";
        }, [&](const TEntry& e) {
            char line[32];
            const long long offset = e.Type == 1 ? e.Offset + shift_ : e.Offset;
            std::snprintf(line, sizeof line, "%010lld %05d %c\r\n", offset, e.Third, e.Type == 0 ? 'f' : 'n');
            bytes_ += line;
        });
        bytes_ += "trailer\n<< " + trailer + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
        return at;
    }

    // A cross-reference stream (unfiltered, /W [1 4 2]) as the next object number; its offset.
    // `last`: the file's last section, followed by startxref.
    long long WriteXRefStream(std::map<long long, TEntry> entries, const std::string& trailer, bool last = true) {
        const long long number = size_;
        const long long at = static_cast<long long>(bytes_.size());
        entries[number] = {1, at, 0};
        ++size_;
        std::string index, data;
        ForEachRun(entries, [&](long long first, long long count) {
            index += std::to_string(first) + " " + std::to_string(count) + " ";
        }, [&](const TEntry& e) {
            data += static_cast<char>(e.Type);
            for (int i = 3; i >= 0; --i) data += static_cast<char>((e.Offset >> (8 * i)) & 0xFF);
            data += static_cast<char>((e.Third >> 8) & 0xFF);
            data += static_cast<char>(e.Third & 0xFF);
        });
        std::string dict = trailer;
        // The stream's own /Size counts itself.
        const auto sizeAt = dict.find("/Size ");
        if (sizeAt != std::string::npos) {
            const auto end = dict.find(' ', sizeAt + 6);
            dict.replace(sizeAt, end - sizeAt, "/Size " + std::to_string(size_));
        }
        bytes_ += std::to_string(number) + " 0 obj\n<< /Type /XRef " + dict + " /W [1 4 2] /Index [" + index +
                  "] /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
        if (last) bytes_ += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
        return at;
    }

    std::string bytes_;
    std::map<long long, TEntry> entries_;
    long long size_ = 1;
    long long lastXref_ = -1;
    long long shift_ = 0;
    bool first_ = true;
};

}  // namespace handmade
