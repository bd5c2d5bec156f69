/*
 * Checks an AVL tree at three levels: bare linked nodes handled by free routines such as
 * AVLDelete, trees that own their nodes, and a tree keyed by strings without regard to case. Test
 * node classes supply the ordering through Compare, and CheckSubtree walks a finished tree to
 * confirm key order, height difference, balance field and owner. Small tests pin down single rules
 * about duplicates, ownership and removal, and two fixed-seed workloads compare the tree with a
 * std::set. The last tests build very deep or degenerate shapes to show that deletion and
 * destruction cope with them.
 */
#include "shared/core/AVLtrees.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <vector>

namespace {

// Raised by every TIntNode destructor in any test, so a test that reads it has to reset it first.
// It is atomic because the nodes may be freed on another thread.
std::atomic<long> gIntNodesFreed{0};

// An integer-keyed node for the generic tree.
class TIntNode : public TAVLtreeNode {
public:
    explicit TIntNode(int value) : Value(value) {}
    ~TIntNode() override {
        // Leaving has to happen here: once this destructor is done, a virtual call on the object
        // no longer reaches TIntNode::Compare.
        LeaveTree();
        ++gIntNodesFreed;
    }
    int Compare(const TBalancedTree& other) const override {
        // The cast is unchecked, so a tree may hold nodes of one class only.
        const int v = static_cast<const TIntNode&>(other).Value;
        return Value < v ? -1 : (Value > v ? 1 : 0);
    }
    int Value;
};

// A node that does not leave its tree in its own destructor: the base has to find it.
class TForgetfulNode : public TAVLtreeNode {
public:
    // Has no destructor on purpose; adding one that calls LeaveTree would defeat the test that
    // uses this class.
    explicit TForgetfulNode(int value) : Value(value) {}
    int Compare(const TBalancedTree& other) const override {
        const int v = static_cast<const TForgetfulNode&>(other).Value;
        return Value < v ? -1 : (Value > v ? 1 : 0);
    }
    int Value;
};

// A plain balanced-tree node for the low-level routines.
class TPlainNode : public TBalancedTree {
public:
    explicit TPlainNode(long value) : Value(value) {}
    int Compare(const TBalancedTree& other) const override {
        const long v = static_cast<const TPlainNode&>(other).Value;
        return Value < v ? -1 : (Value > v ? 1 : 0);
    }
    long Value;
};

// Checks order and balance fields; returns the height. Recursion is fine: AVL trees are low.
template <class TNode, class TKey>
int CheckSubtree(const TBalancedTree* node, std::vector<TKey>& inOrder, const TAVLtree* owner) {
    // Visits left, node, right, so inOrder comes out ascending only if the links respect the key
    // order. An empty subtree has height 0.
    if (!node) return 0;
    const int hl = CheckSubtree<TNode, TKey>(node->Left, inOrder, owner);
    inOrder.push_back(static_cast<const TNode*>(node)->Value);
    const int hr = CheckSubtree<TNode, TKey>(node->Right, inOrder, owner);
    EXPECT_LE(std::abs(hl - hr), 1);
    // The field names the higher side: subtree heights 2 and 1 call for kAVLLeft, equal heights
    // for kAVLBalanced.
    const std::uint8_t expected = hl == hr ? kAVLBalanced : (hl > hr ? kAVLLeft : kAVLRight);
    EXPECT_EQ(node->Balance, expected);
    // TPlainNode does not derive from TAVLtreeNode and has no owner to check, so for it this part
    // is not compiled and the owner argument goes unused.
    if constexpr (std::is_base_of_v<TAVLtreeNode, TNode>) {
        EXPECT_EQ(static_cast<const TAVLtreeNode*>(node)->Owner(), owner);
    }
    return 1 + std::max(hl, hr);
}

template <class TNode, class TKey>
std::vector<TKey> CheckTreeImpl(const TBalancedTree* root, const TAVLtree* owner) {
    std::vector<TKey> inOrder;
    CheckSubtree<TNode, TKey>(root, inOrder, owner);
    return inOrder;
}

std::vector<int> CheckIntTree(const TAVLtree& tree) { return CheckTreeImpl<TIntNode, int>(tree.Root(), &tree); }

// Collects the keys in tree order with an explicit stack. It reads the links only and checks
// neither balance nor owner.
std::vector<std::string> Keys(const TStringKeyAVLtree& tree) {
    std::vector<std::string> keys;
    std::vector<const TBalancedTree*> stack;
    const TBalancedTree* n = tree.Root();
    while (n || !stack.empty()) {
        while (n) {
            stack.push_back(n);
            n = n->Left;
        }
        // Nothing smaller is left below this node, so its key is next; its right subtree follows.
        n = stack.back();
        stack.pop_back();
        keys.push_back(static_cast<const TStringKeyAVLtreeNode*>(n)->Key());
        n = n->Right;
    }
    return keys;
}

}  // namespace

TEST(AVLtrees, AddKeyRefusesKeysEqualIgnoringCase) {
    TStringKeyAVLtree tree;
    TStringKeyAVLtreeNode* b = tree.AddKey("b");
    TStringKeyAVLtreeNode* upperA = tree.AddKey("A");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(upperA, nullptr);
    // The refused spelling does not replace the stored one: the key list still shows "A".
    EXPECT_EQ(tree.AddKey("a"), nullptr);
    EXPECT_EQ(Keys(tree), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(tree.FindKey("B"), b);
    EXPECT_EQ(tree.FindKey("a"), upperA);
    EXPECT_EQ(upperA->Owner(), &tree);
}

TEST(AVLtrees, FindKeyOnEmptyTreeAndMissingKeyGivesNull) {
    TStringKeyAVLtree tree;
    EXPECT_EQ(tree.FindKey("x"), nullptr);
    tree.AddKey("y");
    EXPECT_EQ(tree.FindKey("x"), nullptr);
    EXPECT_EQ(tree.FindKey(""), nullptr);
}

TEST(AVLtrees, ConstructingDuplicateNodeThrowsAndLeavesTreeUnchanged) {
    TStringKeyAVLtree tree;
    new TStringKeyAVLtreeNode(&tree, "x");  // owned by the tree
    tree.AddKey("m");
    try {
        new TStringKeyAVLtreeNode(&tree, "X");
        FAIL() << "no exception";
    } catch (const EAVLtreeException& e) {
        // The message quotes the key as the caller wrote it, "X", not the stored "x".
        EXPECT_STREQ(e.what(), "Attempt to insert duplicate key 'X' into TStringKeyAVLtree");
    }
    EXPECT_EQ(Keys(tree), (std::vector<std::string>{"m", "x"}));
}

namespace {
// A node whose own constructor fails after the base has joined the tree.
class TFailingNode : public TStringKeyAVLtreeNode {
public:
    // When the body throws, the base part is already built and linked. The language then runs the
    // base destructor but not this class's own, so only the base can unlink the node before its
    // memory is released.
    TFailingNode(TStringKeyAVLtree* tree, const std::string& key) : TStringKeyAVLtreeNode(tree, key) {
        throw std::runtime_error("late failure");
    }
};
}  // namespace

TEST(AVLtrees, NodeWhoseConstructorThrowsLeavesNothingLinked) {
    TStringKeyAVLtree tree;
    tree.AddKey("a");
    tree.AddKey("c");
    EXPECT_THROW(new TFailingNode(&tree, "b"), std::runtime_error);
    EXPECT_EQ(Keys(tree), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(tree.FindKey("b"), nullptr);
}

TEST(AVLtrees, SingleAndDoubleRotationsOnInsert) {
    // Two orders need a single rotation and two a double one. With 3, 1, 2 the 2 lands right of 1,
    // the root 3 has heights 2 and 0 below it, and 2 must rise over both.
    for (const std::vector<int>& order : {std::vector<int>{1, 2, 3}, std::vector<int>{3, 1, 2},
                                          std::vector<int>{3, 2, 1}, std::vector<int>{1, 3, 2}}) {
        TAVLtree tree;
        for (int v : order) {
            bool added = false;
            tree.AddNode(new TIntNode(v), added);
            ASSERT_TRUE(added);
        }
        const auto* root = static_cast<const TIntNode*>(tree.Root());
        EXPECT_EQ(root->Value, 2);
        EXPECT_EQ(root->Balance, kAVLBalanced);
        EXPECT_EQ(root->Left->Balance, kAVLBalanced);
        EXPECT_EQ(root->Right->Balance, kAVLBalanced);
        EXPECT_EQ(static_cast<const TIntNode*>(root->Left)->Value, 1);
        EXPECT_EQ(static_cast<const TIntNode*>(root->Right)->Value, 3);
    }
}

TEST(AVLtrees, AddNodeWithNullOrDuplicateReportsNotAdded) {
    TAVLtree tree;
    // Starts as true so that the check below proves the call itself writes false.
    bool added = true;
    EXPECT_EQ(tree.AddNode(nullptr, added), nullptr);
    EXPECT_FALSE(added);
    auto* one = new TIntNode(1);
    EXPECT_EQ(tree.AddNode(one, added), one);
    EXPECT_TRUE(added);
    // Lives on the stack, which is only possible because a refused node stays the caller's; had
    // the tree linked it, the tree would later free it.
    TIntNode duplicate(1);
    EXPECT_EQ(tree.AddNode(&duplicate, added), nullptr);
    EXPECT_FALSE(added);
    EXPECT_EQ(duplicate.Owner(), nullptr);
}

TEST(AVLtrees, SetOwnerMovesNodesAndIsANoOpForTheSameTree) {
    TAVLtree first;
    TAVLtree second;
    std::vector<TIntNode*> nodes;
    for (int v = 0; v < 20; ++v) {
        nodes.push_back(new TIntNode(v));
        nodes.back()->SetOwner(&first);
    }
    const TBalancedTree* rootBefore = first.Root();
    nodes[7]->SetOwner(&first);
    // Removing and reinserting the node could reshape the tree; an unchanged root is a sign that
    // nothing was moved.
    EXPECT_EQ(first.Root(), rootBefore);
    EXPECT_EQ(CheckIntTree(first).size(), 20u);

    nodes[7]->SetOwner(&second);
    nodes[0]->SetOwner(&second);
    EXPECT_EQ(CheckIntTree(second), (std::vector<int>{0, 7}));
    const auto rest = CheckIntTree(first);
    EXPECT_EQ(rest.size(), 18u);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), 7), 0);

    // Moving into a tree that already holds an equal node leaves the node in no tree.
    auto* otherSeven = new TIntNode(7);
    // The first tree has room for a 7 again since nodes[7] moved away, so it briefly holds 19
    // nodes. The failed move below still takes this one out, which brings the count back to 18.
    otherSeven->SetOwner(&first);
    ASSERT_EQ(otherSeven->Owner(), &first);
    otherSeven->SetOwner(&second);
    EXPECT_EQ(otherSeven->Owner(), nullptr);
    EXPECT_EQ(CheckIntTree(first).size(), 18u);
    delete otherSeven;

    // A null owner detaches the node without freeing it, so the test has to delete it.
    nodes[3]->SetOwner(nullptr);
    EXPECT_EQ(nodes[3]->Owner(), nullptr);
    EXPECT_EQ(CheckIntTree(first).size(), 17u);
    delete nodes[3];
}

TEST(AVLtrees, FreeingANodeRemovesItFromItsTree) {
    TAVLtree tree;
    std::vector<TIntNode*> nodes;
    for (int v = 0; v < 64; ++v) {
        nodes.push_back(new TIntNode(v));
        nodes.back()->SetOwner(&tree);
    }
    // Ascending insertion of 0 to 63 puts 31 at the root with two children, while 0 and 63 are the
    // two ends of the order.
    delete nodes[31];
    delete nodes[0];
    delete nodes[63];
    const auto keys = CheckIntTree(tree);
    EXPECT_EQ(keys.size(), 61u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 31), 0);

    // A class that does not leave by itself is found by the base destructor.
    TAVLtree other;
    std::vector<TForgetfulNode*> forgetful;
    for (int v = 0; v < 40; ++v) {
        forgetful.push_back(new TForgetfulNode(v));
        forgetful.back()->SetOwner(&other);
    }
    // In the base destructor the node's own Compare is out of reach, so the base cannot rely on it
    // to locate the node.
    delete forgetful[17];
    delete forgetful[20];
    const auto left = CheckTreeImpl<TForgetfulNode, int>(other.Root(), &other);
    EXPECT_EQ(left.size(), 38u);
    EXPECT_EQ(std::count(left.begin(), left.end(), 17), 0);
}

TEST(AVLtrees, RandomisedWorkloadMatchesSetModel) {
    // The fixed seed repeats the same sequence on every run, so a failing step can be reproduced.
    std::mt19937 random(20240517);
    TAVLtree tree;
    std::set<int> model;
    // An entry is non-null exactly while that value's node is in the tree; each branch below must
    // keep this in step with the model.
    std::vector<TIntNode*> byValue(2000, nullptr);
    for (int step = 0; step < 40000; ++step) {
        const int value = static_cast<int>(random() % byValue.size());
        const unsigned action = random() % 10;
        // Six actions in ten insert. Of the rest, half delete the node while it is linked and half
        // detach it first.
        if (action < 6) {
            auto* node = new TIntNode(value);
            bool added = false;
            tree.AddNode(node, added);
            EXPECT_EQ(added, model.insert(value).second);
            if (added) {
                byValue[value] = node;
            } else {
                // The value was already present, so the tree did not take the node over.
                delete node;
            }
        } else if (byValue[value]) {
            if (action < 8) {
                delete byValue[value];
            } else {
                TIntNode* node = byValue[value];
                node->SetOwner(nullptr);
                EXPECT_EQ(node->Owner(), nullptr);
                delete node;
            }
            byValue[value] = nullptr;
            model.erase(value);
        } else {
            // Removing a node that is not there fails without touching the tree.
            TIntNode probe(value);
            EXPECT_FALSE(AVLDelete(tree.RootLink(), &probe));
        }
        // A full check visits the whole tree, so it runs only at every 197th step, 204 times in
        // all.
        if (step % 197 == 0) {
            const auto keys = CheckIntTree(tree);
            ASSERT_EQ(keys, std::vector<int>(model.begin(), model.end())) << "step " << step;
        }
    }
    const auto keys = CheckIntTree(tree);
    EXPECT_EQ(keys, std::vector<int>(model.begin(), model.end()));
}

TEST(AVLtrees, StringKeyTreeMatchesCaseInsensitiveModel) {
    std::mt19937 random(7);
    TStringKeyAVLtree tree;
    std::set<std::string> model;  // lower-cased keys
    const std::string letters = "aAbBcC";
    for (int step = 0; step < 3000; ++step) {
        std::string key;
        // One to four letters out of three, in either case, give just 120 keys that differ when
        // case is ignored, so duplicates and hits are frequent.
        for (unsigned i = 0, n = 1 + random() % 4; i < n; ++i) key += letters[random() % letters.size()];
        std::string lower = key;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        if (random() % 3 == 0) {
            // The spelling searched for may differ from the stored one, so the model is updated by
            // the lower-cased key.
            if (TStringKeyAVLtreeNode* node = tree.FindKey(key)) {
                delete node;
                EXPECT_EQ(model.erase(lower), 1u);
            } else {
                EXPECT_EQ(model.count(lower), 0u);
            }
        } else {
            EXPECT_EQ(tree.AddKey(key) != nullptr, model.insert(lower).second);
        }
    }
    std::vector<std::string> keys = Keys(tree);
    // Lowering after the walk keeps the tree's order, so the comparison also proves that the tree
    // sorts without regard to case.
    for (auto& k : keys) std::transform(k.begin(), k.end(), k.begin(), ::tolower);
    EXPECT_EQ(keys, std::vector<std::string>(model.begin(), model.end()));
}

namespace {

// Builds a minimal AVL tree of the given height (each node's left subtree one level higher than
// its right one), with keys in order from next.
TBalancedTree* BuildFibonacciTree(int height, long& next) {
    if (height <= 0) return nullptr;
    // The left side must be built before next is used for this node, or the keys would not be in
    // order. Height 3 gives keys 0 to 3 with 2 at the root and 3 on its right.
    TBalancedTree* left = BuildFibonacciTree(height - 1, next);
    auto* node = new TPlainNode(next++);
    node->Left = left;
    node->Right = BuildFibonacciTree(height - 2, next);
    // At height 1 both sides are empty; from height 2 on the left side is one level higher.
    node->Balance = height >= 2 ? kAVLLeft : kAVLBalanced;
    return node;
}

// Measures the links themselves and ignores the balance fields. It recurses once per level, so it
// suits low trees only.
int Height(const TBalancedTree* n) { return n ? 1 + std::max(Height(n->Left), Height(n->Right)) : 0; }

}  // namespace

TEST(AVLtrees, DeleteWorksInTreesHigherThanTwentySevenLevels) {
    // 29 levels need 1,346,268 nodes at least; the deepest leaf has 28 ancestors.
    long next = 0;
    TBalancedTree* root = BuildFibonacciTree(29, next);
    ASSERT_EQ(Height(root), 29);
    const long count = next;

    TBalancedTree* leaf = root;
    while (leaf->Left) leaf = leaf->Left;
    // AVLDelete only unlinks the node; freeing it is left to the test.
    ASSERT_TRUE(AVLDelete(root, leaf));
    delete leaf;

    // A node with two children deep down, whose successor lies further below.
    TBalancedTree* inner = root;
    // Goes down only while the next node has a right child.
    for (int i = 0; i < 20 && inner->Left && inner->Left->Right; ++i) inner = inner->Left;
    // The probe is not in the tree and serves only as a key. The stored node itself must be
    // unlinked, since the test frees it next; moving the successor's value into it would leave a
    // freed node linked.
    TPlainNode probe(static_cast<TPlainNode*>(inner)->Value);
    ASSERT_TRUE(AVLDelete(root, &probe));
    delete inner;

    const auto keys = CheckTreeImpl<TPlainNode, long>(root, nullptr);
    EXPECT_EQ(static_cast<long>(keys.size()), count - 2);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // No TAVLtree owns these nodes, so they have to be freed by hand.
    FreeSubtree(root);
}

namespace {

struct DestroyJob {
    TAVLtree* tree = nullptr;
};

void* DestroyOnSmallStack(void* arg) {
    delete static_cast<DestroyJob*>(arg)->tree;
    return nullptr;
}

}  // namespace

TEST(AVLtrees, DestroyingLargeTreesNeedsNoStack) {
    // A balanced tree of 100,000 nodes and, worse for any recursive walk, a degenerate chain of
    // 100,000 nodes: both are freed on a thread with a 256 KiB stack.
    for (bool chain : {false, true}) {
        auto* tree = new TAVLtree;
        if (chain) {
            // Links the nodes by hand because AddNode would rebalance them. Each node hangs to the
            // right of the one before, giving 100,000 levels.
            TBalancedTree** link = &tree->RootLink();
            for (int v = 0; v < 100000; ++v) {
                auto* node = new TIntNode(v);
                *link = node;
                link = &node->Right;
            }
        } else {
            for (int v = 0; v < 100000; ++v) {
                bool added = false;
                tree->AddNode(new TIntNode(v), added);
            }
            // An AVL tree of 24 levels needs at least 121,392 nodes, so this one stays below the
            // limit. The chain is not measured, as Height would recurse through all its levels.
            EXPECT_LE(Height(tree->Root()), 25);
        }
        gIntNodesFreed = 0;
        // The thread gets a pointer to this local, which has to outlive it; the join below sees to
        // that.
        DestroyJob job{tree};
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        // With 262,144 bytes for 100,000 nodes, one call frame per chained node would have less
        // than 3 bytes.
        pthread_attr_setstacksize(&attr, 256 * 1024);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attr, DestroyOnSmallStack, &job), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attr);
        // The count is complete only after the join, and it shows that the tree freed each node.
        EXPECT_EQ(gIntNodesFreed.load(), 100000);
    }
}
