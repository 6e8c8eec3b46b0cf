#pragma once

#include <vector>

#include "Data/CKWString.h"
#include "IO/IKWStream.h"
#include "d3dx9/d3dx9math.h"

// Position files (.VPOS): sets of target points that the smoke gathers
// into. Records follow one another to the end of the file, each one set: a
// signed 32-bit count n, then n points of three 32-bit floats x, y, z, all
// little-endian; a count of 0 or less gives an empty set.
namespace vorlak {

using PositionSet = std::vector<D3DXVECTOR3>;

// The sets of the stream. A record that holds fewer points than it counts
// (or a count cut short) ends the reading: it is dropped, the sets before it
// are kept, and one error-log line names the file. The work and memory are
// bounded by what the stream holds.
std::vector<PositionSet> ReadPositionSets(Kabelwurm::IO::IKWIStream<char>* stream,
                                          const Kabelwurm::Data::CKWString& fileName);

}  // namespace vorlak
