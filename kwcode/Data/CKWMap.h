#pragma once

#include <concepts>
#include <cstdint>
#include <utility>

#include "Data/CKWException.h"
#include "Data/CKWString.h"
#include "Data/KWFormat.h"
#include "common/Pair.h"

namespace Kabelwurm::Data {

// A height-balanced (AVL) search tree of elements P ordered by L. Every
// operation works on a slot, the parent's child pointer or the root pointer,
// so that a rotation can put a new subtree root in place. The tree owns its
// nodes and keeps no element count.
//
// Balance codes of a node: 0 = the left subtree is one level higher, 1 = both
// are equally high, 2 = the right subtree is one level higher.
// Results: 3 = the subtree changed its height by one level (grew on insertion,
// shrank on removal), 4 = it kept its height, 5 = nothing was done (the key
// was already present, the key was missing, the slot was empty).
template <class P, class L>
class CKWAVLTree {
public:
    static constexpr int32_t kLeftHigher = 0;
    static constexpr int32_t kBalanced = 1;
    static constexpr int32_t kRightHigher = 2;

    static constexpr int kHeightChanged = 3;
    static constexpr int kHeightKept = 4;
    static constexpr int kNothingDone = 5;

    struct _sNode {
        explicit _sNode(const P& element) : m_element(element) {}
        virtual ~_sNode() = default;

        P m_element;
        _sNode* m_pParent = nullptr;
        _sNode* m_pLeft = nullptr;
        _sNode* m_pRight = nullptr;
        int32_t m_iBalance = kBalanced;
    };

    CKWAVLTree() = default;
    CKWAVLTree(const CKWAVLTree&) = delete;
    CKWAVLTree& operator=(const CKWAVLTree&) = delete;
    virtual ~CKWAVLTree() { DeleteSubtree(m_pRoot); }

    // The root node, for callers that inspect the shape of the tree.
    const _sNode* GetRoot() const { return m_pRoot; }

    // Inserts a copy of the element below the slot unless an equal key is
    // there already, in which case the stored element stays untouched.
    int InsertNode(_sNode*& slot, const P& element) {
        _sNode* node = slot;
        if (node == nullptr) {
            slot = new _sNode(element);
            return kHeightChanged;
        }
        if (m_less(element, node->m_element)) {
            const int result = InsertNode(node->m_pLeft, element);
            if (result != kHeightChanged) return result;
            node->m_pLeft->m_pParent = node;
            return BalanceLeft(slot);
        }
        if (m_less(node->m_element, element)) {
            const int result = InsertNode(node->m_pRight, element);
            if (result != kHeightChanged) return result;
            node->m_pRight->m_pParent = node;
            return BalanceRight(slot);
        }
        return kNothingDone;
    }

    // Removes the element with an equal key below the slot. A node with
    // children keeps its place and takes over the element of its in-order
    // neighbour, whose node is freed instead.
    template <class K>
    int RemoveNode(_sNode*& slot, const K& key) {
        _sNode* node = slot;
        if (node == nullptr) return kNothingDone;
        if (m_less(key, node->m_element)) {
            const int result = RemoveNode(node->m_pLeft, key);
            return result == kHeightChanged ? BalanceLeftShrunk(slot) : result;
        }
        if (m_less(node->m_element, key)) {
            const int result = RemoveNode(node->m_pRight, key);
            return result == kHeightChanged ? BalanceRightShrunk(slot) : result;
        }
        if (node->m_pLeft != nullptr) {
            const int result = ReplaceByPredecessor(node, node->m_pLeft);
            return result == kHeightChanged ? BalanceLeftShrunk(slot) : result;
        }
        if (node->m_pRight != nullptr) {
            const int result = ReplaceBySuccessor(node, node->m_pRight);
            return result == kHeightChanged ? BalanceRightShrunk(slot) : result;
        }
        delete node;
        slot = nullptr;
        return kHeightChanged;
    }

    template <class K>
    _sNode* FindNode(_sNode* node, const K& key) const {
        while (node != nullptr) {
            if (m_less(key, node->m_element)) {
                node = node->m_pLeft;
            } else if (m_less(node->m_element, key)) {
                node = node->m_pRight;
            } else {
                return node;
            }
        }
        return nullptr;
    }

    static unsigned int CountNodes(const _sNode* node) {
        if (node == nullptr) return 0;
        return CountNodes(node->m_pLeft) + CountNodes(node->m_pRight) + 1;
    }

    static int DeleteSubtree(_sNode*& slot) {
        if (slot == nullptr) return kNothingDone;
        DeleteSubtree(slot->m_pLeft);
        DeleteSubtree(slot->m_pRight);
        delete slot;
        slot = nullptr;
        return kHeightKept;
    }

    // The leftmost node of the subtree: its smallest key.
    static _sNode* First(_sNode* node) {
        if (node == nullptr) return nullptr;
        while (node->m_pLeft != nullptr) node = node->m_pLeft;
        return node;
    }

    // The in-order next node; null after the last node and for null.
    static _sNode* Successor(_sNode* node) {
        if (node == nullptr) return nullptr;
        if (node->m_pRight != nullptr) return First(node->m_pRight);
        _sNode* parent = node->m_pParent;
        while (parent != nullptr && node == parent->m_pRight) {
            node = parent;
            parent = parent->m_pParent;
        }
        return parent;
    }

    // The left subtree of the slot's node grew by one level.
    static int BalanceLeft(_sNode*& slot) {
        _sNode* node = slot;
        if (node->m_iBalance == kBalanced) {
            node->m_iBalance = kLeftHigher;
            return kHeightChanged;
        }
        if (node->m_iBalance == kRightHigher) {
            node->m_iBalance = kBalanced;
            return kHeightKept;
        }
        _sNode* left = node->m_pLeft;
        if (left->m_iBalance == kLeftHigher) {
            left->m_iBalance = kBalanced;
            node->m_iBalance = kBalanced;
            RotateRight(slot);
            return kHeightKept;
        }
        RotateLeftRight(slot);
        return kHeightKept;
    }

    // The right subtree of the slot's node grew by one level.
    static int BalanceRight(_sNode*& slot) {
        _sNode* node = slot;
        if (node->m_iBalance == kBalanced) {
            node->m_iBalance = kRightHigher;
            return kHeightChanged;
        }
        if (node->m_iBalance == kLeftHigher) {
            node->m_iBalance = kBalanced;
            return kHeightKept;
        }
        _sNode* right = node->m_pRight;
        if (right->m_iBalance == kRightHigher) {
            right->m_iBalance = kBalanced;
            node->m_iBalance = kBalanced;
            RotateLeft(slot);
            return kHeightKept;
        }
        RotateRightLeft(slot);
        return kHeightKept;
    }

    // The left subtree of the slot's node became one level lower.
    static int BalanceLeftShrunk(_sNode*& slot) {
        _sNode* node = slot;
        if (node->m_iBalance == kLeftHigher) {
            node->m_iBalance = kBalanced;
            return kHeightChanged;
        }
        if (node->m_iBalance == kBalanced) {
            node->m_iBalance = kRightHigher;
            return kHeightKept;
        }
        _sNode* right = node->m_pRight;
        if (right->m_iBalance == kRightHigher) {
            right->m_iBalance = kBalanced;
            node->m_iBalance = kBalanced;
            RotateLeft(slot);
            return kHeightChanged;
        }
        if (right->m_iBalance == kBalanced) {
            node->m_iBalance = kRightHigher;
            right->m_iBalance = kLeftHigher;
            RotateLeft(slot);
            return kHeightKept;
        }
        RotateRightLeft(slot);
        return kHeightChanged;
    }

    // The right subtree of the slot's node became one level lower.
    static int BalanceRightShrunk(_sNode*& slot) {
        _sNode* node = slot;
        if (node->m_iBalance == kRightHigher) {
            node->m_iBalance = kBalanced;
            return kHeightChanged;
        }
        if (node->m_iBalance == kBalanced) {
            node->m_iBalance = kLeftHigher;
            return kHeightKept;
        }
        _sNode* left = node->m_pLeft;
        if (left->m_iBalance == kLeftHigher) {
            left->m_iBalance = kBalanced;
            node->m_iBalance = kBalanced;
            RotateRight(slot);
            return kHeightChanged;
        }
        if (left->m_iBalance == kBalanced) {
            node->m_iBalance = kLeftHigher;
            left->m_iBalance = kRightHigher;
            RotateRight(slot);
            return kHeightKept;
        }
        RotateLeftRight(slot);
        return kHeightChanged;
    }

    // Single rotations; the callers set the balance codes.
    static void RotateLeft(_sNode*& slot) {
        _sNode* node = slot;
        _sNode* right = node->m_pRight;
        slot = right;
        right->m_pParent = node->m_pParent;
        node->m_pRight = right->m_pLeft;
        if (node->m_pRight != nullptr) node->m_pRight->m_pParent = node;
        right->m_pLeft = node;
        node->m_pParent = right;
    }

    static void RotateRight(_sNode*& slot) {
        _sNode* node = slot;
        _sNode* left = node->m_pLeft;
        slot = left;
        left->m_pParent = node->m_pParent;
        node->m_pLeft = left->m_pRight;
        if (node->m_pLeft != nullptr) node->m_pLeft->m_pParent = node;
        left->m_pRight = node;
        node->m_pParent = left;
    }

protected:
    _sNode* m_pRoot = nullptr;
    [[no_unique_address]] L m_less;

private:
    // Double rotation for a node two levels heavier on the left whose left
    // child leans right: the left child's right child becomes the subtree
    // root, and the two nodes it leaves take over its children.
    static void RotateLeftRight(_sNode*& slot) {
        _sNode* node = slot;
        _sNode* left = node->m_pLeft;
        _sNode* leftRight = left->m_pRight;
        node->m_iBalance = leftRight->m_iBalance == kLeftHigher ? kRightHigher : kBalanced;
        left->m_iBalance = leftRight->m_iBalance == kRightHigher ? kLeftHigher : kBalanced;
        leftRight->m_iBalance = kBalanced;
        RotateLeft(node->m_pLeft);
        RotateRight(slot);
    }

    // The mirror image for a node two levels heavier on the right.
    static void RotateRightLeft(_sNode*& slot) {
        _sNode* node = slot;
        _sNode* right = node->m_pRight;
        _sNode* rightLeft = right->m_pLeft;
        node->m_iBalance = rightLeft->m_iBalance == kRightHigher ? kLeftHigher : kBalanced;
        right->m_iBalance = rightLeft->m_iBalance == kLeftHigher ? kRightHigher : kBalanced;
        rightLeft->m_iBalance = kBalanced;
        RotateRight(node->m_pRight);
        RotateLeft(slot);
    }

    // Moves the element of the rightmost node below the slot into the node
    // being removed and frees that rightmost node; its left child moves up.
    static int ReplaceByPredecessor(_sNode* removed, _sNode*& slot) {
        _sNode* node = slot;
        if (node->m_pRight != nullptr) {
            const int result = ReplaceByPredecessor(removed, node->m_pRight);
            return result == kHeightChanged ? BalanceRightShrunk(slot) : result;
        }
        removed->m_element = std::move(node->m_element);
        slot = node->m_pLeft;
        if (slot != nullptr) slot->m_pParent = node->m_pParent;
        delete node;
        return kHeightChanged;
    }

    // The mirror image: the leftmost node below the slot gives its element.
    static int ReplaceBySuccessor(_sNode* removed, _sNode*& slot) {
        _sNode* node = slot;
        if (node->m_pLeft != nullptr) {
            const int result = ReplaceBySuccessor(removed, node->m_pLeft);
            return result == kHeightChanged ? BalanceLeftShrunk(slot) : result;
        }
        removed->m_element = std::move(node->m_element);
        slot = node->m_pRight;
        if (slot != nullptr) slot->m_pParent = node->m_pParent;
        delete node;
        return kHeightChanged;
    }
};

// The ordered map: an AVL tree of key/value pairs, iterated in ascending key
// order. It owns its pairs, not what a pointer value points to.
template <class K, class V, class L = Common::Less<K>>
class CKWMap : public CKWAVLTree<Common::Pair<K, V, L>, Common::Less<Common::Pair<K, V, L>>> {
    using Tree = CKWAVLTree<Common::Pair<K, V, L>, Common::Less<Common::Pair<K, V, L>>>;

public:
    using PairType = Common::Pair<K, V, L>;
    using _sNode = typename Tree::_sNode;

    class Iterator {
    public:
        Iterator() = default;
        explicit Iterator(_sNode* node) { Set(node); }

        Iterator& operator++() { return Next(); }

        // Moves to the next pair; the end iterator stays the end iterator.
        Iterator& Next() {
            Set(Tree::Successor(m_pNode));
            return *this;
        }

        // Positions the iterator at the node; null makes it the end iterator.
        void Set(_sNode* node) {
            m_pNode = node;
            m_pPair = node != nullptr ? &node->m_element : nullptr;
        }

        bool operator==(const Iterator& other) const { return m_pPair == other.m_pPair; }
        bool operator!=(const Iterator& other) const { return m_pPair != other.m_pPair; }

        // The key of the pair must not be changed: it fixes the pair's place.
        PairType& operator*() const { return *m_pPair; }
        PairType* operator->() const { return m_pPair; }

    private:
        PairType* m_pPair = nullptr;
        _sNode* m_pNode = nullptr;
    };

    CKWMap() = default;
    CKWMap(const CKWMap& other) : CKWMap() { *this = other; }

    // Replaces the own pairs by copies of the other map's pairs.
    CKWMap& operator=(const CKWMap& other) {
        if (this == &other) return *this;
        Tree::DeleteSubtree(this->m_pRoot);
        for (_sNode* node = Tree::First(other.m_pRoot); node != nullptr; node = Tree::Successor(node)) {
            Insert(node->m_element);
        }
        return *this;
    }

    // Returns 3 or 4 when the pair was added, 5 when its key was present; an
    // existing value is never replaced (operator[] does that).
    int Insert(const PairType& pair) { return this->InsertNode(this->m_pRoot, pair); }

    // Returns 3 or 4 when the key was removed, 5 when it was missing.
    int Remove(const K& key) { return this->RemoveNode(this->m_pRoot, key); }

    Iterator Find(const K& key) { return Iterator(this->FindNode(this->m_pRoot, key)); }

    // The value of the key; a missing key is added with a value-initialised
    // value first (zero or null for numbers and pointers).
    V& operator[](const K& key) {
        _sNode* node = this->FindNode(this->m_pRoot, key);
        if (node == nullptr) {
            Insert(PairType(key, V()));
            node = this->FindNode(this->m_pRoot, key);
        }
        return node->m_element.value;
    }

    // The value of a key that must be present; a missing key throws and
    // leaves the map as it is.
    V& Lookup(const K& key)
        requires std::derived_from<K, CKWString>
    {
        _sNode* node = this->FindNode(this->m_pRoot, key);
        if (node == nullptr) {
            throw CKWException(KWFormatString("KWMap: Error looking up key '%s'!", key.GetText()));
        }
        return node->m_element.value;
    }

    unsigned int Size() const { return Tree::CountNodes(this->m_pRoot); }

    Iterator Begin() { return Iterator(Tree::First(this->m_pRoot)); }
    Iterator End() { return Iterator(nullptr); }
};

}  // namespace Kabelwurm::Data
