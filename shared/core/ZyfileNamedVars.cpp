/*
 * Stores name-value pairs in two ordered collections and finds them without regard to case. The
 * plain list compares lower-cased names one after another, while the indexed one asks a tree keyed
 * by the lower-cased name, whose nodes hold raw pointers to the items in the vector. Setting a
 * value first looks for the name and appends an item only when that look-up fails.
 */
#include "shared/core/ZyfileNamedVars.h"

#include "platform/ZyExceptions.h"
#include "shared/core/ZyfileText.h"

namespace {

[[noreturn]] void ThrowListIndexError(int index) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

void TNamedVar::SetNameValue(const std::string& name, const std::string& value) {
    Name = name;
    Value = value;
}

void TNamedVar::CopyFrom(const TNamedVar& other) { SetNameValue(other.Name, other.Value); }

TNamedVar& TNamedVars::Add() {
    // Each item has its own heap allocation, so a reference handed out here stays valid when the
    // vector grows; Clear and CopyFrom end it.
    items_.push_back(std::make_unique<TNamedVar>());
    return *items_.back();
}

TNamedVar& TNamedVars::GetItem(int index) {
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    return *items_[static_cast<std::size_t>(index)];
}

const TNamedVar& TNamedVars::GetItem(int index) const {
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    return *items_[static_cast<std::size_t>(index)];
}

void TNamedVars::SetVar(const std::string& name, const std::string& value) {
    const std::string lower = LowerCaseText(name);
    for (auto& item : items_) {
        if (LowerCaseText(item->Name) == lower) {
            item->SetNameValue(name, value);
            return;
        }
    }
    Add().SetNameValue(name, value);
}

bool TNamedVars::ReplaceVars(TStrings& lines) const {
    for (std::string& line : lines) {
        if (line.find('$') == std::string::npos) continue;
        // Text put in by one item is searched again for the items after it: with A = "$B" stored
        // before B = "x", "$A" ends as "x", but with B stored first it stays "$B".
        for (const auto& item : items_) line = ReplaceAll(line, "$" + item->Name, item->Value);
    }
    return true;
}

void TNamedVars::CopyFrom(const TNamedVars& other) {
    // Without this test a self-copy would clear the very items it is about to read.
    if (&other == this) return;
    items_.clear();
    for (const auto& item : other.items_) Add().CopyFrom(*item);
}

void TNamedVarIdx::SetNameValue(const std::string& name, const std::string& value) {
    Name = name;
    Value = value;
}

TNamedVarsIdx::TNamedVarsIdx() = default;
TNamedVarsIdx::~TNamedVarsIdx() = default;

// Find does not see this item even after it is given a name, because only SetVar enters keys in
// the index.
TNamedVarIdx& TNamedVarsIdx::Add() {
    items_.push_back(std::make_unique<TNamedVarIdx>());
    return *items_.back();
}

const TNamedVarIdx& TNamedVarsIdx::GetItem(int index) const {
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    return *items_[static_cast<std::size_t>(index)];
}

TNamedVarIdx* TNamedVarsIdx::Find(const std::string& name) const {
    // The cast holds because index_ is built with TObjAVLtreeNode as its node class.
    auto* node = static_cast<TObjAVLtreeNode*>(index_.FindKey(LowerCaseText(name)));
    return node ? node->Obj : nullptr;
}

std::string TNamedVarsIdx::GetValueOr(const std::string& name, const std::string& def) const {
    const TNamedVarIdx* item = Find(name);
    return item ? item->Value : def;
}

bool TNamedVarsIdx::Exists(const std::string& name) const { return Find(name) != nullptr; }

void TNamedVarsIdx::SetVar(const std::string& name, const std::string& value) {
    const std::string key = LowerCaseText(name);
    if (auto* node = static_cast<TObjAVLtreeNode*>(index_.FindKey(key))) {
        if (node->Obj) node->Obj->SetNameValue(name, value);
        return;
    }
    // The node gets the raw pointer before the vector takes ownership; moving the unique_ptr
    // leaves the object at the same address, so Obj stays valid.
    auto item = std::make_unique<TNamedVarIdx>();
    item->SetNameValue(name, value);
    items_.reserve(items_.size() + 1);  // so that the push below cannot fail after indexing
    // The look-up above failed, so the key joins the index.
    if (auto* node = static_cast<TObjAVLtreeNode*>(index_.AddKey(key))) node->Obj = item.get();
    items_.push_back(std::move(item));
}
