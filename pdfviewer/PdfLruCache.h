#pragma once
// A cache of values by page with a byte budget: what was shown least recently goes first when a
// new value would take the cache over its budget. The rendered pages of the page view and the
// thumbnails live in one each, so the memory a reader uses does not grow with what was seen.
//
// The value most recently put in always stays, even when it alone is over the budget (it is
// the one on screen). Evictions are counted, so tests can see the budget at work.

#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

template <typename TValue>
class TPdfLruCache {
public:
    explicit TPdfLruCache(std::int64_t budgetBytes = 0) : budget_(budgetBytes) {}

    // The value of a page, marked as shown just now; nullptr when not cached.
    TValue* Find(int key) {
        const auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->Value;
    }
    bool Contains(int key) const { return index_.count(key) != 0; }

    // Puts in (or replaces) the value of a page with its size in bytes, then evicts the least
    // recently shown values until the cache is within its budget again.
    TValue& Insert(int key, TValue value, std::int64_t bytes) {
        Remove(key);
        order_.push_front(TEntry{key, std::move(value), bytes});
        index_.emplace(key, order_.begin());
        bytes_ += bytes;
        Trim();
        return order_.front().Value;
    }

    void Remove(int key) {
        const auto it = index_.find(key);
        if (it == index_.end()) return;
        bytes_ -= it->second->Bytes;
        order_.erase(it->second);
        index_.erase(it);
    }

    void Clear() {
        order_.clear();
        index_.clear();
        bytes_ = 0;
    }

    void SetBudget(std::int64_t budgetBytes) {
        budget_ = budgetBytes;
        Trim();
    }
    std::int64_t Budget() const { return budget_; }
    std::int64_t Bytes() const { return bytes_; }
    int Count() const { return static_cast<int>(index_.size()); }
    // Values evicted for the budget since the cache was made (not those removed or cleared).
    long long Evictions() const { return evictions_; }

    // Called with the key of every value the budget evicts.
    void SetEvictedHandler(std::function<void(int)> handler) { evicted_ = std::move(handler); }

private:
    struct TEntry {
        int Key = 0;
        TValue Value;
        std::int64_t Bytes = 0;
    };

    void Trim() {
        while (bytes_ > budget_ && order_.size() > 1) {
            const TEntry& last = order_.back();
            const int key = last.Key;
            bytes_ -= last.Bytes;
            index_.erase(key);
            order_.pop_back();
            ++evictions_;
            if (evicted_) evicted_(key);
        }
    }

    std::int64_t budget_ = 0;
    std::int64_t bytes_ = 0;
    long long evictions_ = 0;
    std::list<TEntry> order_;  // most recently shown first
    std::unordered_map<int, typename std::list<TEntry>::iterator> index_;
    std::function<void(int)> evicted_;
};
