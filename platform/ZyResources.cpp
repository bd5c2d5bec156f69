/*
 * Keeps one process-wide list of resource tables and answers lookups by walking it. Registering
 * stores only a pointer and a count, so the entries are read in place at each lookup. The list is
 * read and changed under one mutex, but a view is used after that mutex is released, so it relies
 * on the table's bytes staying where they are.
 */
#include "platform/ZyResources.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct TTable {
    const TResourceEntry* entries = nullptr;
    std::size_t count = 0;
};

// Function-local, so tables registered during static initialisation find it ready.
struct TRegistry {
    std::mutex mutex;
    std::vector<TTable> tables;
};

// The registry is complete before a static registration object that calls this has finished its
// constructor, so it is destroyed after that object, whose destructor can still unregister.
TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Both texts must end together: "exe" does not match "exe_stub". A null a matches nothing, not
// even an empty b.
bool SameTextAscii(const char* a, const std::string& b) {
    if (!a) return false;
    std::size_t i = 0;
    for (; a[i] != '\0'; ++i) {
        if (i >= b.size() || LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return i == b.size();
}

}  // namespace

void RegisterResourceTable(const TResourceEntry* entries, std::size_t count) {
    if (!entries) return;
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const bool known = std::any_of(r.tables.begin(), r.tables.end(),
                                   [&](const TTable& t) { return t.entries == entries; });
    // The entries pointer alone identifies a table, so a repeated registration keeps the first
    // count and the first place in the order.
    if (!known) r.tables.push_back({entries, count});
}

void UnregisterResourceTable(const TResourceEntry* entries) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.tables.erase(std::remove_if(r.tables.begin(), r.tables.end(),
                                  [&](const TTable& t) { return t.entries == entries; }),
                   r.tables.end());
}

bool FindEmbeddedResource(const std::string& name, const std::string& type, TResourceView& view) {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Newest table first, so a later table can hide an entry of an earlier one; within a table the
    // first match wins.
    for (auto table = r.tables.rbegin(); table != r.tables.rend(); ++table) {
        for (std::size_t i = 0; i < table->count; ++i) {
            const TResourceEntry& e = table->entries[i];
            if (SameTextAscii(e.Name, name) && SameTextAscii(e.Type, type)) {
                view.Data = e.Begin;
                // An End before Begin gives size 0, as the negative difference would otherwise
                // become a huge unsigned number.
                view.Size = e.End >= e.Begin ? static_cast<std::size_t>(e.End - e.Begin) : 0;
                return true;
            }
        }
    }
    return false;
}

TResourceView GetEmbeddedResource(const std::string& name, const std::string& type) {
    TResourceView view;
    if (!FindEmbeddedResource(name, type, view))
        throw EResourceNotFound("Resource \"" + name + "\" of type \"" + type + "\" not found");
    return view;
}

TStrings ListEmbeddedResources() {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    TStrings list;
    for (auto table = r.tables.rbegin(); table != r.tables.rend(); ++table)
        for (std::size_t i = 0; i < table->count; ++i)
            list.push_back(std::string(table->entries[i].Type ? table->entries[i].Type : "") + "/" +
                           (table->entries[i].Name ? table->entries[i].Name : ""));
    return list;
}

TResourceTableRegistration::TResourceTableRegistration(const TResourceEntry* entries, std::size_t count)
    : entries_(entries) {
    RegisterResourceTable(entries, count);
}

TResourceTableRegistration::~TResourceTableRegistration() { UnregisterResourceTable(entries_); }
