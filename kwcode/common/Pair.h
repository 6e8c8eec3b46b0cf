#pragma once

#include "common/KWCompareNoCase.h"

namespace Kabelwurm::Common {

// The default ordering of keys: a before b when a < b.
template <class T>
struct Less {
    bool operator()(const T& a, const T& b) const { return a < b; }
};

// A key/value record of an ordered map. The comparator travels with the pair
// so that pairs can be ordered by their keys alone; it takes no space.
// Members are destroyed in reverse order: the value first, then the key.
template <class K, class V, class L = Less<K>>
struct Pair {
    Pair() : key(), value() {}
    Pair(const K& k, const V& v) : key(k), value(v) {}

    K key;
    V value;
    [[no_unique_address]] L compare;
};

// Orders pairs by their keys. The mixed overloads let a map search with a bare
// key, without building a pair around it.
template <class K, class V, class L>
struct Less<Pair<K, V, L>> {
    bool operator()(const Pair<K, V, L>& a, const Pair<K, V, L>& b) const { return a.compare(a.key, b.key); }
    bool operator()(const K& a, const Pair<K, V, L>& b) const { return b.compare(a, b.key); }
    bool operator()(const Pair<K, V, L>& a, const K& b) const { return a.compare(a.key, b); }
};

// Orders NUL-terminated texts without regard to case, as the C runtime's
// stricmp does: letters compare as lower case, all bytes as unsigned values.
// The map stores only the pointer, so the text must outlive the entry.
struct CKWLexicalCmp {
    bool operator()(const char* a, const char* b) const { return KWCompareNoCase(a, b) < 0; }
};

}  // namespace Kabelwurm::Common
