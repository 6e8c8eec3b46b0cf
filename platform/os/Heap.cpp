#include "os/Heap.h"

#include <malloc.h>

namespace plat::os {

namespace {

// Blocks from here on are mapped on their own and go back to the system
// whole when freed (the largest textures); below it come the buffers a
// frame allocates, up to a 4K picture of 32-bit pixels.
constexpr int kLargestHeapBlock = 32 << 20;
// Twice the largest block, as the allocator's own rule for its moving
// thresholds has it: the top of the heap keeps room for a block of any size
// the heap serves, and a heap emptied by a large scene that went keeps no
// more than this idle there.
constexpr int kTrimThreshold = 2 * kLargestHeapBlock;

}  // namespace

bool UseRealTimeHeap() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) == 1 && mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
#endif
}

}  // namespace plat::os
