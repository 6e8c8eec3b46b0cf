/*
 * Tests CKWMap and the AVL tree beneath it: the rotations that insertion needs, removal that keeps
 * a node with children and moves a neighbour's pair into it, the codes the tree returns,
 * case-blind text keys, Lookup against indexing, iterators, copies and long random runs checked
 * against std::map. The helpers walk the nodes directly through m_pParent, m_pLeft, m_pRight and
 * m_iBalance to check the links, balance codes and heights after each change. The tests expect 3
 * when an insertion or removal changed the tree's height, 4 when it did not, and 5 when nothing
 * was done because the key already existed or was missing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Data/CKWMap.h"
#include "ThrownMessage.h"

namespace {

using Kabelwurm::Common::CKWLexicalCmp;
using Kabelwurm::Common::Less;
using Kabelwurm::Data::CKWAVLTree;
using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWMap;
using Kabelwurm::Data::CKWString;

using IntMap = CKWMap<int, int>;
using StringMap = CKWMap<CKWString, CKWString>;

// The height of a subtree and every fault found in it.
struct Shape {
    // Counted in nodes: 0 for an empty tree, 1 for a single node.
    int height = 0;
    std::string faults;
};

// Walks the subtree below a node whose parent must be the given one. Each
// node's parent link, its balance code against the real heights of its
// subtrees and the AVL bound on those heights are checked.
template <class Node>
int MeasureSubtree(const Node* node, const Node* parent, std::string& faults) {
    // An empty subtree has height 0 and cannot hold faults.
    if (node == nullptr) return 0;
    if (node->m_pParent != parent) faults += "wrong parent link; ";
    const int left = MeasureSubtree<Node>(node->m_pLeft, node, faults);
    const int right = MeasureSubtree<Node>(node->m_pRight, node, faults);
    // The code expected is 0 when the left subtree is taller, 1 for equal heights, 2 when the
    // right is taller; a leaf has 0/0, so code 1.
    const int expected = left > right ? 0 : left == right ? 1 : 2;
    if (node->m_iBalance != expected) {
        faults += "balance code " + std::to_string(node->m_iBalance) + " for heights " + std::to_string(left) + "/" +
                  std::to_string(right) + "; ";
    }
    // A taller side by two or more breaks the AVL bound, whatever the stored code says.
    if (left - right > 1 || right - left > 1) faults += "subtree heights differ by more than one; ";
    return std::max(left, right) + 1;
}

template <class Node>
Shape Inspect(const Node* root) {
    Shape shape;
    // The root must have no parent, so nullptr is the parent expected.
    shape.height = MeasureSubtree<Node>(root, nullptr, shape.faults);
    return shape;
}

template <class Tree>
testing::AssertionResult IsBalancedTree(const Tree& tree) {
    const Shape shape = Inspect(tree.GetRoot());
    if (shape.faults.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << shape.faults;
}

std::vector<std::pair<int, int>> PairsOf(IntMap& map) {
    std::vector<std::pair<int, int>> pairs;
    // Iteration runs from Begin to End in key order.
    for (IntMap::Iterator it = map.Begin(); it != map.End(); ++it) pairs.emplace_back(it->key, it->value);
    return pairs;
}

std::vector<std::string> KeyTexts(StringMap& map) {
    std::vector<std::string> keys;
    for (StringMap::Iterator it = map.Begin(); it != map.End(); ++it) keys.emplace_back(it->key.GetText());
    return keys;
}

// The value is ten times the key, so a value shows which key's pair it came with.
IntMap::PairType IntPair(int key) { return IntMap::PairType(key, key * 10); }

// Three keys inserted in any order end up as a perfect tree around 2; each
// order takes another rotation (or none is needed for 2, 1, 3).
struct RotationCase {
    const char* name;
    std::vector<int> keys;
};

class MapInsertRotationTest : public testing::TestWithParam<RotationCase> {};

TEST_P(MapInsertRotationTest, ThreeKeysBalanceAroundTheMiddleKey) {
    IntMap map;
    // The first two inserts grow the tree from 0 to 1 and 1 to 2 levels (code 3); the third is
    // balanced by rotation where needed and the height stays 2 (code 4).
    const std::vector<int> expectedCodes = {3, 3, 4};
    for (size_t i = 0; i < GetParam().keys.size(); ++i) {
        EXPECT_EQ(map.Insert(IntPair(GetParam().keys[i])), expectedCodes[i]) << "insert #" << i;
    }
    const IntMap::_sNode* root = map.GetRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->m_pLeft, nullptr);
    ASSERT_NE(root->m_pRight, nullptr);
    EXPECT_EQ(root->m_element.key, 2);
    EXPECT_EQ(root->m_pLeft->m_element.key, 1);
    EXPECT_EQ(root->m_pRight->m_element.key, 3);
    EXPECT_EQ(root->m_pParent, nullptr);
    // Code 1 everywhere: the tree of three is perfect.
    EXPECT_EQ(root->m_iBalance, 1);
    EXPECT_EQ(root->m_pLeft->m_iBalance, 1);
    EXPECT_EQ(root->m_pRight->m_iBalance, 1);
    EXPECT_TRUE(IsBalancedTree(map));
    EXPECT_EQ(PairsOf(map), (std::vector<std::pair<int, int>>{{1, 10}, {2, 20}, {3, 30}}));
}

INSTANTIATE_TEST_SUITE_P(Orders, MapInsertRotationTest,
                         testing::Values(RotationCase{"NoRotation", {2, 1, 3}},
                                         RotationCase{"SingleLeft", {1, 2, 3}},
                                         RotationCase{"SingleRight", {3, 2, 1}},
                                         RotationCase{"DoubleLeftRight", {3, 1, 2}},
                                         RotationCase{"DoubleRightLeft", {1, 3, 2}}),
                         [](const testing::TestParamInfo<RotationCase>& info) { return info.param.name; });

// Removal of one key from a tree built from the given keys. When the removed
// key's node has children it must stay in place and hold the neighbour's
// pair (the key given as takenKey).
struct RemoveCase {
    const char* name;
    std::vector<int> keys;
    int removed;
    int expectedCode;
    std::optional<int> takenKey;
    std::vector<int> remainingKeys;
};

class MapRemoveTest : public testing::TestWithParam<RemoveCase> {};

TEST_P(MapRemoveTest, RemovesOneKey) {
    const RemoveCase& test = GetParam();
    IntMap map;
    for (int key : test.keys) map.Insert(IntPair(key));
    // The address of the removed key's pair is taken before removal; when a neighbour's pair moves
    // into that node, the same address then holds the neighbour.
    IntMap::Iterator removedPosition = map.Find(test.removed);
    const IntMap::PairType* removedPair = removedPosition == map.End() ? nullptr : &*removedPosition;

    EXPECT_EQ(map.Remove(test.removed), test.expectedCode);

    if (test.takenKey) {
        IntMap::Iterator taken = map.Find(*test.takenKey);
        ASSERT_NE(taken, map.End());
        EXPECT_EQ(&*taken, removedPair) << "the removed key's node must stay and take the neighbour's pair";
        EXPECT_EQ(taken->value, *test.takenKey * 10);
    }
    EXPECT_EQ(map.Find(test.removed), map.End());
    std::vector<std::pair<int, int>> expected;
    for (int key : test.remainingKeys) expected.emplace_back(key, key * 10);
    EXPECT_EQ(PairsOf(map), expected);
    EXPECT_TRUE(IsBalancedTree(map));
}

// For example "PredecessorDeeperDown" removes 4 from a full tree of seven: 3, the largest key on
// the left, moves into the root node and the height stays 3, so code 4. In
// "OnlyRightChildTakesSuccessor" 2 moves up into the node of 1 and the height falls from 2 to 1,
// code 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapRemoveTest,
    testing::Values(RemoveCase{"TwoChildrenTakesPredecessor", {2, 1, 3}, 2, 4, 1, {1, 3}},
                    RemoveCase{"PredecessorDeeperDown", {4, 2, 6, 1, 3, 5, 7}, 4, 4, 3, {1, 2, 3, 5, 6, 7}},
                    RemoveCase{"PredecessorsLeftChildMovesUp", {5, 2, 8, 1, 4, 7, 9, 3}, 5, 3, 4, {1, 2, 3, 4, 7, 8, 9}},
                    RemoveCase{"OnlyRightChildTakesSuccessor", {1, 2}, 1, 3, 2, {2}},
                    RemoveCase{"OnlyRightChildBelowTheRoot", {4, 2, 6, 1, 3, 7}, 6, 4, 7, {1, 2, 3, 4, 7}},
                    RemoveCase{"LeafShrinksTree", {1, 2}, 2, 3, std::nullopt, {1}},
                    RemoveCase{"RotationShrinksTree", {2, 1, 3, 4}, 1, 3, std::nullopt, {2, 3, 4}},
                    RemoveCase{"RotationKeepsHeight", {2, 1, 4, 3, 5}, 1, 4, std::nullopt, {2, 3, 4, 5}},
                    RemoveCase{"DoubleRotationShrinksTree", {2, 1, 4, 3}, 1, 3, std::nullopt, {2, 3, 4}},
                    RemoveCase{"MirroredDoubleRotation", {3, 1, 4, 2}, 4, 3, std::nullopt, {1, 2, 3}},
                    RemoveCase{"LastKey", {7}, 7, 3, std::nullopt, {}},
                    RemoveCase{"MissingKey", {2, 1, 3}, 4, 5, std::nullopt, {1, 2, 3}},
                    RemoveCase{"EmptyMap", {}, 1, 5, std::nullopt, {}}),
    [](const testing::TestParamInfo<RemoveCase>& info) { return info.param.name; });

TEST(MapInsert, ExistingKeyKeepsItsValue) {
    IntMap map;
    EXPECT_EQ(map.Insert(IntMap::PairType(1, 100)), 3);
    // A second insert of key 1 returns 5 and keeps the value 100.
    EXPECT_EQ(map.Insert(IntMap::PairType(1, 200)), 5);
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_EQ(map[1], 100);
}

TEST(MapStringKeys, KeysIgnoreCase) {
    CKWMap<CKWString, int> map;
    // CKWString keys compare without regard to case, and the first spelling stays stored.
    EXPECT_EQ(map.Insert({"alpha", 1}), 3);
    EXPECT_EQ(map.Insert({"Alpha", 2}), 5);
    EXPECT_EQ(map.Size(), 1u);
    CKWMap<CKWString, int>::Iterator found = map.Find("ALPHA");
    ASSERT_NE(found, map.End());
    EXPECT_STREQ(found->key.GetText(), "alpha");
    EXPECT_EQ(found->value, 1);
}

TEST(MapStringKeys, IterationIgnoresCase) {
    StringMap map;
    for (const char* key : {"b", "D", "a"}) map.Insert({key, "value"});
    // The order is case-folded, so "D" follows "b", though in byte order it comes before "a".
    EXPECT_EQ(KeyTexts(map), (std::vector<std::string>{"a", "b", "D"}));
}

TEST(MapLookup, PresentKeyGivesItsValue) {
    CKWMap<CKWString, int> map;
    map.Insert({"Present", 7});
    EXPECT_EQ(map.Lookup("present"), 7);
    // Lookup returns a reference, so the stored value can be assigned through it.
    map.Lookup("PRESENT") = 8;
    EXPECT_EQ(map.Lookup("Present"), 8);
}

TEST(MapLookup, MissingKeyThrowsAndIndexingInsertsZero) {
    CKWMap<CKWString, int> map;
    map.Insert({"present", 7});
    // Lookup of a missing key throws and inserts nothing; indexing a missing key inserts it with
    // 0.
    EXPECT_EQ(ThrownMessage([&] { map.Lookup("missing"); }), "KWMap: Error looking up key 'missing'!");
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_EQ(map.Find("missing"), map.End());

    EXPECT_EQ(map["missing"], 0);
    EXPECT_EQ(map.Size(), 2u);
    EXPECT_NE(map.Find("MISSING"), map.End());
    map["missing"] = 3;
    EXPECT_EQ(map.Lookup("missing"), 3);
}

TEST(MapIterator, EndStaysEnd) {
    IntMap map;
    EXPECT_EQ(map.Begin(), map.End());
    map.Insert(IntPair(1));
    map.Insert(IntPair(2));
    IntMap::Iterator it = map.Begin();
    EXPECT_EQ(it->key, 1);
    EXPECT_EQ((++it)->key, 2);
    // Stepping past End stays at End, as do Next, a default iterator and Set(nullptr).
    EXPECT_EQ(++it, map.End());
    EXPECT_EQ(++it, map.End());
    EXPECT_EQ(it.Next(), map.End());
    EXPECT_EQ(IntMap::Iterator(), map.End());
    it = map.Begin();
    it.Set(nullptr);
    EXPECT_EQ(it, map.End());
}

TEST(MapTree, DeleteSubtreeEmptiesTheSlot) {
    IntMap map;
    IntMap::_sNode* slot = nullptr;
    // On an empty slot DeleteSubtree returns 5; on a filled one 4, leaving the slot null. The
    // nodes are built in a local slot, not at the map's root, so the map stays empty.
    EXPECT_EQ(IntMap::DeleteSubtree(slot), 5);
    for (int key : {5, 3, 8, 1}) map.InsertNode(slot, IntPair(key));
    EXPECT_EQ(IntMap::CountNodes(slot), 4u);
    EXPECT_EQ(IntMap::DeleteSubtree(slot), 4);
    EXPECT_EQ(slot, nullptr);
}

TEST(MapAssign, CopiesPairsAndDropsOwnOnes) {
    StringMap source;
    source.Insert({"Zeta", "last"});
    source.Insert({"alpha", "first"});
    StringMap copy;
    copy.Insert({"old", "dropped"});
    // Assignment drops the target's own "old" pair and copies the source's pairs.
    copy = source;
    EXPECT_EQ(KeyTexts(copy), (std::vector<std::string>{"alpha", "Zeta"}));
    EXPECT_TRUE(IsBalancedTree(copy));

    copy["alpha"] = "changed";
    // The copy constructor takes the changed value; later removing from copy must reach neither
    // constructed nor source.
    StringMap constructed(copy);
    copy.Remove("zeta");
    EXPECT_STREQ(source["alpha"].GetText(), "first");
    EXPECT_EQ(source.Size(), 2u);
    EXPECT_STREQ(constructed["ALPHA"].GetText(), "changed");
    EXPECT_EQ(constructed.Size(), 2u);
}

struct LexicalCase {
    const char* a;
    const char* b;
    bool aBeforeB;
};

// "a_" comes before "aB" because 'B' folds to 'b' (0x62), which is above '_' (0x5F); unfolded, 'B'
// (0x42) would sort first. 0xE9 read unsigned is 233, above 'z' at 122.
TEST(MapLexicalCmp, OrdersLikeStricmp) {
    const LexicalCase cases[] = {
        {"abc", "abd", true},      {"ABD", "abc", false},    {"abc", "ABC", false}, {"ABC", "abc", false},
        {"ab", "abc", true},       {"abc", "AB", false},     {"", "a", true},       {"a", "", false},
        {"", "", false},           {"a_", "aB", true},       {"aB", "a_", false},  // letters fold to lower case
        {"z", "\xE9", true},       {"\xE9", "z", false},  // bytes compare unsigned
    };
    const CKWLexicalCmp less;
    for (const LexicalCase& test : cases) {
        EXPECT_EQ(less(test.a, test.b), test.aBeforeB) << '"' << test.a << "\" before \"" << test.b << '"';
    }
}

TEST(MapLexicalCmp, TextKeysIgnoreCase) {
    // const char* keys are compared by their text through CKWLexicalCmp, so a lookup through
    // another buffer finds the stored key.
    CKWMap<const char*, int, CKWLexicalCmp> map;
    EXPECT_EQ(map.Insert({"Foo", 1}), 3);
    EXPECT_EQ(map.Insert({"FOO", 2}), 5);
    map.Insert({"bar", 3});
    const std::string other = "fOo";
    ASSERT_NE(map.Find(other.c_str()), map.End());
    EXPECT_EQ(map.Find(other.c_str())->value, 1);
    // The first key in order is "bar"; "Foo" and "FOO" share one entry.
    EXPECT_STREQ(map.Begin()->key, "bar");
}

// The tree on its own serves as an ordered set of plain elements.
class CCharSet : public CKWAVLTree<char, Less<char>> {
public:
    // Reaches the protected tree calls on m_pRoot directly; Text walks from First through
    // Successor in order.
    int Add(char c) { return InsertNode(m_pRoot, c); }
    int Drop(char c) { return RemoveNode(m_pRoot, c); }
    std::string Text() const {
        std::string text;
        for (_sNode* node = First(m_pRoot); node != nullptr; node = Successor(node)) {
            text += node->m_element;
        }
        return text;
    }
};

TEST(MapTree, HoldsPlainElements) {
    CCharSet set;
    for (char c : std::string("dbfaceg")) EXPECT_NE(set.Add(c), 5);
    EXPECT_EQ(set.Add('c'), 5);
    EXPECT_EQ(set.Drop('d'), 4);
    EXPECT_EQ(set.Drop('x'), 5);
    EXPECT_EQ(set.Text(), "abcefg");
    // The tree "dbfaceg" is full with 'd' at the root; removing 'd' moves its predecessor 'c' into
    // the root node.
    EXPECT_EQ(set.GetRoot()->m_element, 'c');
    EXPECT_TRUE(IsBalancedTree(set));
}

// Thousands of random inserts, removals and look-ups of int keys, checked
// against std::map after every step: contents in order, the codes returned
// (3 exactly when the height changed) and the shape of the tree.
class MapRandomTest : public testing::TestWithParam<unsigned int> {
protected:
    void ExpectSameAsOracle(int step) {
        const std::vector<std::pair<int, int>> expected(m_oracle.begin(), m_oracle.end());
        EXPECT_EQ(PairsOf(m_map), expected) << "step " << step;
        EXPECT_EQ(m_map.Size(), m_oracle.size()) << "step " << step;
        EXPECT_TRUE(IsBalancedTree(m_map)) << "step " << step;
    }

    // An insertion may only grow the tree (direction 1), a removal only
    // shrink it (direction -1), by one level at most; the code returned must
    // be 3 exactly when the height changed.
    void ExpectHeightCode(int code, int heightBefore, int direction, int step) {
        // The height after the step minus the height before; insertions may only add one, removals
        // only take one away.
        const int change = Inspect(m_map.GetRoot()).height - heightBefore;
        EXPECT_TRUE(change == 0 || change == direction) << "height changed by " << change << " at step " << step;
        EXPECT_EQ(code, change == 0 ? 4 : 3) << "step " << step;
    }

    IntMap m_map;
    std::map<int, int> m_oracle;
};

TEST_P(MapRandomTest, MatchesStdMapAndStaysBalanced) {
    // The seed comes from the parameter, so each instance runs another but repeatable sequence.
    std::mt19937 random(GetParam());
    std::uniform_int_distribution<int> keyOf(0, 999);
    // Actions 0 to 4 insert, 5 to 8 remove, 9 looks up.
    std::uniform_int_distribution<int> actionOf(0, 9);

    for (int step = 0; step < 6000; ++step) {
        const int key = keyOf(random);
        const int action = actionOf(random);
        const int heightBefore = Inspect(m_map.GetRoot()).height;
        const bool present = m_oracle.count(key) != 0;
        if (action < 5) {
            const int code = m_map.Insert(IntMap::PairType(key, step));
            if (present) {
                EXPECT_EQ(code, 5) << "step " << step;
            } else {
                ExpectHeightCode(code, heightBefore, 1, step);
            }
            // emplace keeps an existing value, as the map's Insert does.
            m_oracle.emplace(key, step);
        } else if (action < 9) {
            const int code = m_map.Remove(key);
            if (present) {
                ExpectHeightCode(code, heightBefore, -1, step);
            } else {
                EXPECT_EQ(code, 5) << "step " << step;
            }
            m_oracle.erase(key);
        } else {
            IntMap::Iterator found = m_map.Find(key);
            ASSERT_EQ(found != m_map.End(), present) << "step " << step;
            // Indexing a missing key inserts 0 into both the map and the oracle, so they stay
            // equal.
            EXPECT_EQ(m_map[key], m_oracle[key]) << "step " << step;
        }
        ExpectSameAsOracle(step);
        // Stops at the first failure rather than repeating it through thousands of steps.
        if (HasFailure()) return;
    }

    std::vector<int> keys;
    for (const auto& [key, value] : m_oracle) keys.push_back(key);
    // All remaining keys are removed in random order, and each removal must report its height
    // change.
    std::shuffle(keys.begin(), keys.end(), random);
    for (size_t i = 0; i < keys.size(); ++i) {
        const int step = static_cast<int>(6000 + i);
        const int heightBefore = Inspect(m_map.GetRoot()).height;
        ExpectHeightCode(m_map.Remove(keys[i]), heightBefore, -1, step);
        m_oracle.erase(keys[i]);
        ExpectSameAsOracle(step);
        if (HasFailure()) return;
    }
    EXPECT_EQ(m_map.GetRoot(), nullptr);
    EXPECT_EQ(m_map.Begin(), m_map.End());
}

INSTANTIATE_TEST_SUITE_P(Seeds, MapRandomTest, testing::Values(1u, 7u, 42u, 20240601u));

// String keys and values own heap memory; pairs move between nodes on
// removal. The map must keep the first spelling of every key, the latest
// value and free everything (the sanitizer build reports leaks and misuse).
TEST(MapStringKeys, MixedChangesKeepKeysAndValues) {
    std::mt19937 random(99);
    std::uniform_int_distribution<int> numberOf(0, 199);
    std::uniform_int_distribution<int> actionOf(0, 2);
    std::bernoulli_distribution upper(0.5);

    StringMap map;
    std::map<std::string, std::pair<std::string, std::string>> oracle;  // folded key -> spelling, value
    for (int step = 0; step < 3000; ++step) {
        // Only 200 numbers, so keys recur; each letter's case is chosen at random, while the
        // oracle holds the lower-case form.
        std::string spelling = "Key number " + std::to_string(numberOf(random));
        std::string folded = spelling;
        for (size_t i = 0; i < spelling.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(spelling[i]);
            spelling[i] = static_cast<char>(upper(random) ? std::toupper(c) : c);
            folded[i] = static_cast<char>(std::tolower(c));
        }
        const std::string value = "a value long enough to live on the heap, step " + std::to_string(step);

        switch (actionOf(random)) {
            case 0:
                map.Insert({spelling.c_str(), value.c_str()});
                // emplace keeps the first spelling and value, as Insert keeps an existing pair.
                oracle.emplace(folded, std::make_pair(spelling, value));
                break;
            case 1:
                map.Remove(spelling.c_str());
                oracle.erase(folded);
                break;
            default:
                map[spelling.c_str()] = value.c_str();
                // try_emplace adds the entry with this spelling only when the key is new, then the
                // value is set either way, as indexing followed by assignment does.
                oracle.try_emplace(folded, spelling, value).first->second.second = value;
                break;
        }
    }

    std::vector<std::pair<std::string, std::string>> expected;
    // The oracle is ordered by the lower-case key, which matches the map's case-blind order for
    // these letters, digits and spaces.
    for (const auto& [folded, entry] : oracle) expected.push_back(entry);
    std::vector<std::pair<std::string, std::string>> actual;
    for (StringMap::Iterator it = map.Begin(); it != map.End(); ++it) {
        actual.emplace_back(it->key.GetText(), it->value.GetText());
    }
    EXPECT_EQ(actual, expected);
    EXPECT_TRUE(IsBalancedTree(map));
}

}  // namespace
