#pragma once
// Named variables (unit Zyfile): collections of name-value pairs with case-insensitive names.
//
// TNamedVars is a plain list, scanned in order, that also fills "$" + name places in string lists.
// TNamedVarsIdx holds the same pairs with an AVL-tree index on the lower-cased name, for the
// large tables of the translation engine. Both keep their items in the order they were added.

#include <memory>
#include <string>
#include <vector>

#include "shared/core/AVLtrees.h"
#include "platform/ZyTypes.h"

class TNamedVar {
public:
    void SetNameValue(const std::string& name, const std::string& value);
    void CopyFrom(const TNamedVar& other);

    std::string Name;
    std::string Value;
};

class TNamedVars {
public:
    TNamedVars() = default;
    TNamedVars(const TNamedVars&) = delete;
    TNamedVars& operator=(const TNamedVars&) = delete;

    // Appends an empty item.
    TNamedVar& Add();
    // The item at the 0-based index; throws EListError for a bad index.
    TNamedVar& GetItem(int index);
    const TNamedVar& GetItem(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear() { items_.clear(); }

    // The first item whose name equals name ignoring case takes name (as now spelled) and value;
    // without one a new item is appended.
    void SetVar(const std::string& name, const std::string& value);
    // In every line that contains "$", every "$" + item name is replaced by the item's value,
    // item after item in collection order (case-sensitive plain replacement, so a name that is
    // the beginning of a later name hits that one too). Lines without "$" stay. Always true.
    bool ReplaceVars(TStrings& lines) const;
    // Empties this collection and appends a copy of every item of other, in order.
    void CopyFrom(const TNamedVars& other);

private:
    std::vector<std::unique_ptr<TNamedVar>> items_;
};

class TNamedVarIdx {
public:
    void SetNameValue(const std::string& name, const std::string& value);

    std::string Name;
    std::string Value;
};

// Index node of TNamedVarsIdx: keyed by the lower-cased name, pointing to the item (not owned).
class TObjAVLtreeNode : public TStringKeyAVLtreeNode {
public:
    using TStringKeyAVLtreeNode::TStringKeyAVLtreeNode;

    TNamedVarIdx* Obj = nullptr;
};

class TNamedVarsIdx {
public:
    TNamedVarsIdx();
    ~TNamedVarsIdx();
    TNamedVarsIdx(const TNamedVarsIdx&) = delete;
    TNamedVarsIdx& operator=(const TNamedVarsIdx&) = delete;

    // Appends an empty item that is not indexed.
    TNamedVarIdx& Add();
    // The item at the 0-based index; throws EListError for a bad index.
    const TNamedVarIdx& GetItem(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }

    // The value of the item named name (ignoring case), or def.
    std::string GetValueOr(const std::string& name, const std::string& def) const;
    std::string GetValue(const std::string& name) const { return GetValueOr(name, std::string()); }
    // An existing item (found ignoring case) takes name as now spelled and value; otherwise a new
    // item is appended and indexed.
    void SetVar(const std::string& name, const std::string& value);
    bool Exists(const std::string& name) const;

private:
    TNamedVarIdx* Find(const std::string& name) const;

    std::vector<std::unique_ptr<TNamedVarIdx>> items_;
    // Declared after the items, so it goes first: its nodes point into the items.
    TStringKeyAVLtree index_{StringKeyNodeClass<TObjAVLtreeNode>()};
};
