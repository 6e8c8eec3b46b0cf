#pragma once

// The process's heap.
namespace plat::os {

// Keeps the heap's memory in the process, as a real-time program needs it:
// every block below 32 MiB comes from the heap, and the heap gives memory
// back to the system only once more than 64 MiB lie free at its top. The
// GL driver allocates and frees a buffer of 192 kB for many of its draws;
// where the heap gave it back as it was freed (or mapped it on its own),
// the next draw took the memory back and faulted its pages in again,
// thousands of times a frame. The policy overrides the same settings given
// by the environment (GLIBC_TUNABLES). Under the sanitizers, whose
// allocator replaces the system's, it does nothing. True when the policy is
// in force.
bool UseRealTimeHeap();

}  // namespace plat::os
