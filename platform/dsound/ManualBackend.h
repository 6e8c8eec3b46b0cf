#pragma once

#include <cstdint>
#include <vector>

// The controls of the manual backend (GROPFEL_AUDIO=manual): its play cursor
// moves only when its owner advances it, who receives the bytes heard. Tests
// and benchmarks play the sound through it, as fast or as slow as they like.
namespace plat::dsound {

// Moves the play cursor of the newest live manual buffer on by the bytes
// (whole frames) while it plays and returns what was heard, scaled by its
// volume; nothing while it is stopped or when there is no such buffer.
std::vector<uint8_t> AdvanceManual(uint32_t bytes);
// How far the write cursor of manual buffers made from now on runs ahead of
// the play cursor while playing (0 at start).
void SetManualLead(uint32_t bytes);

}  // namespace plat::dsound
