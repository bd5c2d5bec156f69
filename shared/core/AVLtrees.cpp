#include "shared/core/AVLtrees.h"

#include <array>
#include <cstddef>

namespace {

// Room for the deletion path. An AVL tree of height h holds at least Fib(h + 2) - 1 nodes, so a
// height of 90 would need more than 2^62 nodes: far beyond any address space. 128 entries are
// therefore enough for every tree that can exist.
constexpr std::size_t kAVLMaxPath = 128;

unsigned char FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

int CompareIgnoringCase(const std::string& a, const std::string& b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = FoldAscii(static_cast<unsigned char>(a[i]));
        const unsigned char cb = FoldAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

void ResetLinks(TBalancedTree* node) {
    node->Left = nullptr;
    node->Right = nullptr;
    node->Balance = kAVLBalanced;
}

}  // namespace

// --- TBalancedTree ---------------------------------------------------------------------------

TBalancedTree::~TBalancedTree() {
    TBalancedTree* left = Left;
    TBalancedTree* right = Right;
    Left = nullptr;
    Right = nullptr;
    FreeSubtree(left);
    FreeSubtree(right);
}

void FreeSubtree(TBalancedTree* node) {
    if (!node) return;
    TBalancedTree* left = node->Left;
    TBalancedTree* right = node->Right;
    node->Left = nullptr;
    node->Right = nullptr;
    FreeSubtree(left);
    FreeSubtree(right);
    delete node;
}

// --- TAVLtreeNode ----------------------------------------------------------------------------

TAVLtreeNode::~TAVLtreeNode() {
    // The override of Compare is gone by now, so the node is looked up by identity. Classes
    // that override Compare call LeaveTree() in their own destructor to avoid that walk.
    if (owner_) {
        AVLDeleteByIdentity(owner_->RootLink(), this);
        owner_ = nullptr;
    }
    // The children belong to the tree, not to this node: keep the base from freeing them.
    Left = nullptr;
    Right = nullptr;
}

void TAVLtreeNode::SetOwner(TAVLtree* tree) {
    if (owner_ == tree) return;
    if (owner_) {
        AVLDelete(owner_->RootLink(), this);
        owner_ = nullptr;
        ResetLinks(this);
    }
    if (!tree) return;
    owner_ = tree;
    if (AVLInsert(tree->RootLink(), this) != nullptr) owner_ = nullptr;
}

void TAVLtreeNode::LeaveTree() { SetOwner(nullptr); }

// --- TStringKeyAVLtreeNode -------------------------------------------------------------------

TStringKeyAVLtreeNode::~TStringKeyAVLtreeNode() { LeaveTree(); }

TStringKeyAVLtreeNode::TStringKeyAVLtreeNode(TStringKeyAVLtree* tree, std::string key)
    : key_(std::move(key)) {
    if (!tree) return;
    bool added = false;
    tree->AddNode(this, added);
    if (!added) {
        // Not linked anywhere, so unwinding the construction leaves the tree as it was.
        throw EAVLtreeException("Attempt to insert duplicate key '" + key_ + "' into " +
                                tree->ClassName());
    }
}

int TStringKeyAVLtreeNode::Compare(const TBalancedTree& other) const {
    const auto& otherKey = static_cast<const TStringKeyAVLtreeNode&>(other).key_;
    if (const auto* tree = dynamic_cast<const TStringKeyAVLtree*>(Owner())) {
        return tree->CompareKeys(key_, otherKey);
    }
    return CompareIgnoringCase(key_, otherKey);
}

// --- TAVLtree --------------------------------------------------------------------------------

TAVLtree::~TAVLtree() {
    // Post-order walk by pointer reversal: the link to the child being entered is turned to
    // point back at the parent, and Direction remembers which link that was.
    TBalancedTree* node = root_;
    root_ = nullptr;
    TBalancedTree* parent = nullptr;
    while (node) {
        if (node->Left) {
            TBalancedTree* child = node->Left;
            node->Left = parent;
            node->Direction = kAVLLeft;
            parent = node;
            node = child;
            continue;
        }
        if (node->Right) {
            TBalancedTree* child = node->Right;
            node->Right = parent;
            node->Direction = kAVLRight;
            parent = node;
            node = child;
            continue;
        }
        TBalancedTree* up = parent;
        // Clear the owner first so that the node does not try to leave the tree.
        static_cast<TAVLtreeNode*>(node)->owner_ = nullptr;
        delete node;
        if (up) {
            TBalancedTree*& reversed = up->Child(up->Direction);
            parent = reversed;
            reversed = nullptr;
        }
        node = up;
    }
}

TAVLtreeNode* TAVLtree::AddNode(TAVLtreeNode* node, bool& added) {
    added = false;
    if (!node) return nullptr;
    node->SetOwner(this);
    added = node->Owner() == this;
    return added ? node : nullptr;
}

// --- TStringKeyAVLtree -----------------------------------------------------------------------

TStringKeyAVLtree::TStringKeyAVLtree(TStringKeyNodeClass nodeClass)
    : nodeClass_(std::move(nodeClass)) {}

int TStringKeyAVLtree::CompareKeys(const std::string& key1, const std::string& key2) const {
    return CompareIgnoringCase(key1, key2);
}

TStringKeyAVLtreeNode* TStringKeyAVLtree::AddKey(const std::string& key) {
    std::unique_ptr<TStringKeyAVLtreeNode> node = nodeClass_(key);
    if (!node) return nullptr;
    bool added = false;
    AddNode(node.get(), added);
    if (!added) return nullptr;
    return node.release();  // now owned by this tree
}

TStringKeyAVLtreeNode* TStringKeyAVLtree::FindKey(const std::string& key) const {
    TBalancedTree* node = Root();
    while (node) {
        auto* keyed = static_cast<TStringKeyAVLtreeNode*>(node);
        const int c = CompareKeys(key, keyed->Key());
        if (c == 0) return keyed;
        node = c < 0 ? node->Left : node->Right;
    }
    return nullptr;
}

// --- Insertion and deletion ------------------------------------------------------------------

TBalancedTree* AVLInsert(TBalancedTree*& root, TBalancedTree* node) {
    if (!root) {
        ResetLinks(node);
        root = node;
        return nullptr;
    }
    // P is the last node on the path whose balance is not 0 (or the root); only P's subtree can
    // need a rotation, and only the nodes below P change their balance.
    TBalancedTree** linkToP = &root;
    TBalancedTree* p = root;
    TBalancedTree* x = root;
    for (;;) {
        const int c = node->Compare(*x);
        if (c == 0) return x;
        const std::uint8_t side = c < 0 ? kAVLLeft : kAVLRight;
        x->Direction = side;
        TBalancedTree*& childLink = x->Child(side);
        TBalancedTree* child = childLink;
        if (!child) {
            ResetLinks(node);
            childLink = node;
            break;
        }
        if (child->Balance != kAVLBalanced) {
            linkToP = &childLink;
            p = child;
        }
        x = child;
    }

    for (TBalancedTree* y = p->Child(p->Direction); y != node; y = y->Child(y->Direction)) {
        y->Balance = y->Direction;
    }

    const std::uint8_t a = p->Direction;
    if (p->Balance != a) {
        p->Balance = p->Balance == kAVLBalanced ? a : kAVLBalanced;
        return nullptr;
    }

    const std::uint8_t b = AVLOppositeSide(a);
    TBalancedTree* q = p->Child(a);
    TBalancedTree* newTop = nullptr;
    if (q->Balance == a) {
        p->Child(a) = q->Child(b);
        q->Child(b) = p;
        p->Balance = kAVLBalanced;
        q->Balance = kAVLBalanced;
        newTop = q;
    } else {
        TBalancedTree* s = q->Child(b);
        q->Child(b) = s->Child(a);
        s->Child(a) = q;
        p->Child(a) = s->Child(b);
        s->Child(b) = p;
        if (s->Balance == kAVLBalanced) {
            p->Balance = kAVLBalanced;
            q->Balance = kAVLBalanced;
        } else if (s->Balance == a) {
            p->Balance = b;
            q->Balance = kAVLBalanced;
        } else {
            p->Balance = kAVLBalanced;
            q->Balance = a;
        }
        s->Balance = kAVLBalanced;
        newTop = s;
    }
    *linkToP = newTop;
    return nullptr;
}

namespace {

// The path of a deletion. Entry 0 stands for the root link; entry i >= 1 holds a node and the
// side taken from it.
struct TAVLPath {
    std::array<TBalancedTree*, kAVLMaxPath> nodes{};
    std::array<std::uint8_t, kAVLMaxPath> sides{};
    std::size_t count = 1;

    void Push(TBalancedTree* n, std::uint8_t side) {
        // Only a tree that is not an AVL tree can get here (see kAVLMaxPath).
        if (count == kAVLMaxPath) throw EAVLtreeException("AVL tree too high");
        nodes[count] = n;
        sides[count] = side;
        ++count;
    }
    TBalancedTree*& LinkTo(TBalancedTree*& root, std::size_t i) {
        return i <= 1 ? root : nodes[i - 1]->Child(sides[i - 1]);
    }
};

// Walks down by comparison; returns the node to remove (node itself or one comparing equal).
TBalancedTree* FindByCompare(TBalancedTree* root, const TBalancedTree* node, TAVLPath& path) {
    TBalancedTree* x = root;
    while (x) {
        if (x == node) return x;
        const int c = node->Compare(*x);
        if (c == 0) return x;
        const std::uint8_t side = c < 0 ? kAVLLeft : kAVLRight;
        path.Push(x, side);
        x = x->Child(side);
    }
    return nullptr;
}

// Finds node by identity with a depth-first walk; used when node can no longer compare itself
// (its destructor is running). The path doubles as the walk's stack.
TBalancedTree* FindByIdentity(TBalancedTree* root, const TBalancedTree* node, TAVLPath& path) {
    TBalancedTree* x = root;
    for (;;) {
        if (x) {
            if (x == node) return x;
            path.Push(x, kAVLLeft);
            x = x->Left;
            continue;
        }
        while (path.count > 1 && path.sides[path.count - 1] == kAVLRight) --path.count;
        if (path.count == 1) return nullptr;
        path.sides[path.count - 1] = kAVLRight;
        x = path.nodes[path.count - 1]->Right;
    }
}

// Removes x, found at the end of path, and rebalances on the way back up.
void RemoveAt(TBalancedTree*& root, TAVLPath& path, TBalancedTree* x) {
    TBalancedTree*& parentLink = path.LinkTo(root, path.count);
    TBalancedTree* y = x->Right;
    if (!y) {
        parentLink = x->Left;
        if (x->Left) x->Left->Balance = kAVLBalanced;
    } else if (!y->Left) {
        y->Left = x->Left;
        y->Balance = x->Balance;
        parentLink = y;
        path.Push(y, kAVLRight);
    } else {
        // The successor Z takes X's place; the path runs through Z (side right) and then from Y
        // down to Z's parent (side left).
        const std::size_t xSlot = path.count;
        path.Push(nullptr, kAVLRight);
        TBalancedTree* z = y;
        while (z->Left) {
            path.Push(z, kAVLLeft);
            z = z->Left;
        }
        TBalancedTree* zParent = path.nodes[path.count - 1];
        zParent->Left = z->Right;
        z->Left = x->Left;
        z->Right = x->Right;
        z->Balance = x->Balance;
        parentLink = z;
        path.nodes[xSlot] = z;
    }
    ResetLinks(x);

    for (std::size_t i = path.count - 1; i >= 1; --i) {
        TBalancedTree* d = path.nodes[i];
        const std::uint8_t s = path.sides[i];
        const std::uint8_t o = AVLOppositeSide(s);
        if (d->Balance == kAVLBalanced) {
            d->Balance = o;
            break;
        }
        if (d->Balance == s) {
            d->Balance = kAVLBalanced;
            continue;
        }
        TBalancedTree* g = d->Child(o);
        if (g->Balance == kAVLBalanced) {
            d->Child(o) = g->Child(s);
            g->Child(s) = d;
            g->Balance = s;
            path.LinkTo(root, i) = g;
            break;
        }
        if (g->Balance == o) {
            d->Child(o) = g->Child(s);
            g->Child(s) = d;
            d->Balance = kAVLBalanced;
            g->Balance = kAVLBalanced;
            path.LinkTo(root, i) = g;
            continue;
        }
        TBalancedTree* t = g->Child(s);
        g->Child(s) = t->Child(o);
        t->Child(o) = g;
        d->Child(o) = t->Child(s);
        t->Child(s) = d;
        if (t->Balance == o) {
            d->Balance = s;
            g->Balance = kAVLBalanced;
        } else {
            d->Balance = kAVLBalanced;
            g->Balance = t->Balance == s ? o : kAVLBalanced;
        }
        t->Balance = kAVLBalanced;
        path.LinkTo(root, i) = t;
    }
}

}  // namespace

bool AVLDelete(TBalancedTree*& root, TBalancedTree* node) {
    TAVLPath path;
    TBalancedTree* x = FindByCompare(root, node, path);
    if (!x) return false;
    RemoveAt(root, path, x);
    return true;
}

bool AVLDeleteByIdentity(TBalancedTree*& root, TBalancedTree* node) {
    TAVLPath path;
    TBalancedTree* x = FindByIdentity(root, node, path);
    if (!x) return false;
    RemoveAt(root, path, x);
    return true;
}
