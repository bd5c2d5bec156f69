#pragma once
// Height-balanced search trees (AVL trees) whose nodes are objects of their own classes.
//
// A node orders itself against another through the virtual Compare; the string-keyed variant
// orders by text keys without regard to case. Insertion and deletion run without recursion and
// freeing a whole tree uses pointer reversal, so neither needs stack in proportion to the tree.
//
// Ownership: a tree owns the nodes linked into it and frees them when it goes. A node belongs
// to at most one tree (its Owner). Deleting a node that belongs to a tree first takes it out of
// that tree. A node outside every tree belongs to whoever created it. Nodes that join a tree
// must therefore live on the heap.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// Side values of TBalancedTree::Balance and TBalancedTree::Direction.
constexpr std::uint8_t kAVLBalanced = 0;  // Balance only: both subtrees equally high
constexpr std::uint8_t kAVLLeft = 1;
constexpr std::uint8_t kAVLRight = 2;

constexpr std::uint8_t AVLOppositeSide(std::uint8_t side) {
    return static_cast<std::uint8_t>(kAVLLeft + kAVLRight - side);
}

class EAVLtreeException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A node of a balanced binary tree. Freeing it frees both subtrees (TAVLtreeNode changes that).
class TBalancedTree {
public:
    TBalancedTree() = default;
    virtual ~TBalancedTree();
    TBalancedTree(const TBalancedTree&) = delete;
    TBalancedTree& operator=(const TBalancedTree&) = delete;

    // Below 0 when this node orders before other, 0 when equal, above 0 when after.
    virtual int Compare(const TBalancedTree& other) const = 0;

    TBalancedTree*& Child(std::uint8_t side) { return side == kAVLLeft ? Left : Right; }

    TBalancedTree* Left = nullptr;
    TBalancedTree* Right = nullptr;
    // kAVLBalanced, or the side whose subtree is one level higher.
    std::uint8_t Balance = kAVLBalanced;
    // Scratch of insertion, deletion and tree destruction: the side last taken from this node.
    std::uint8_t Direction = kAVLBalanced;
};

class TAVLtree;

// A node that knows its tree. Freeing it takes it out of its tree; it never frees its children
// (they belong to the tree).
class TAVLtreeNode : public TBalancedTree {
public:
    TAVLtreeNode() = default;
    ~TAVLtreeNode() override;

    // Moves the node into tree (nullptr: only takes it out of its current tree). Nothing happens
    // when it already belongs to tree. When tree already holds an equal node, the node ends up
    // in no tree at all.
    void SetOwner(TAVLtree* tree);
    TAVLtree* Owner() const { return owner_; }

protected:
    // Takes the node out of its tree while its Compare still works. A class that overrides
    // Compare calls this from its destructor; otherwise the base destructor has to find the
    // node by walking the whole tree.
    void LeaveTree();

private:
    friend class TAVLtree;
    TAVLtree* owner_ = nullptr;
};

class TStringKeyAVLtree;

// A node keyed by a text; compared through the owner tree's CompareKeys.
class TStringKeyAVLtreeNode : public TAVLtreeNode {
public:
    // Stores the key. With a tree, the node joins it; when the tree already holds an equal key
    // the constructor throws EAVLtreeException and nothing stays linked. A node constructed with
    // a tree belongs to that tree and must have been created with new.
    TStringKeyAVLtreeNode(TStringKeyAVLtree* tree, std::string key);
    ~TStringKeyAVLtreeNode() override;

    int Compare(const TBalancedTree& other) const override;
    const std::string& Key() const { return key_; }

private:
    std::string key_;
};

// A tree of TAVLtreeNode objects.
class TAVLtree {
public:
    TAVLtree() = default;
    virtual ~TAVLtree();
    TAVLtree(const TAVLtree&) = delete;
    TAVLtree& operator=(const TAVLtree&) = delete;

    // Moves node into this tree. Returns node with added = true when it now belongs here;
    // nullptr with added = false when an equal node is already there, or for a null node.
    TAVLtreeNode* AddNode(TAVLtreeNode* node, bool& added);

    TBalancedTree* Root() const { return root_; }
    // The root link, for the low-level AVLInsert and AVLDelete.
    TBalancedTree*& RootLink() { return root_; }

    virtual std::string ClassName() const { return "TAVLtree"; }

private:
    TBalancedTree* root_ = nullptr;
};

// The "node class" of a string-keyed tree: makes a node with the given key that is in no tree.
using TStringKeyNodeClass =
    std::function<std::unique_ptr<TStringKeyAVLtreeNode>(const std::string& key)>;

template <class TNode>
TStringKeyNodeClass StringKeyNodeClass() {
    return [](const std::string& key) { return std::make_unique<TNode>(nullptr, key); };
}

// A tree of TStringKeyAVLtreeNode objects ordered by key, ignoring case.
class TStringKeyAVLtree : public TAVLtree {
public:
    explicit TStringKeyAVLtree(
        TStringKeyNodeClass nodeClass = StringKeyNodeClass<TStringKeyAVLtreeNode>());

    // -1 when key1 orders before key2, 0 when equal without regard to case, 1 when after.
    // ASCII letters are folded; other bytes compare by value, the shorter text first.
    virtual int CompareKeys(const std::string& key1, const std::string& key2) const;

    // A new node of the tree's node class for key, or nullptr when the key is already there.
    TStringKeyAVLtreeNode* AddKey(const std::string& key);
    // The node whose key equals key (ignoring case), or nullptr.
    TStringKeyAVLtreeNode* FindKey(const std::string& key) const;

    std::string ClassName() const override { return "TStringKeyAVLtree"; }

private:
    TStringKeyNodeClass nodeClass_;
};

// Inserts node below root. Returns nullptr when inserted; otherwise the node already in the tree
// that compares equal (node is then left untouched).
TBalancedTree* AVLInsert(TBalancedTree*& root, TBalancedTree* node);

// Removes node (or the node comparing equal to it) from the tree below root. False when no such
// node is found. Works for trees of any height.
bool AVLDelete(TBalancedTree*& root, TBalancedTree* node);

// As AVLDelete, but finds node by identity alone, without calling Compare (linear time).
bool AVLDeleteByIdentity(TBalancedTree*& root, TBalancedTree* node);

// Frees node with both its subtrees (recursive; depth is the tree's height).
void FreeSubtree(TBalancedTree* node);
