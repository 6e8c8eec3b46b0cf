#pragma once

#include "IO/CKWMStream.h"

namespace plat::os {
struct ResourceData;
}

namespace Kabelwurm::IO {

// A picture compiled into the program: the resource of type "IMAGE" with the
// given id ("121"), read in place.
class CKWIResByteStream : public CKWIMStream<char> {
public:
    // Throws CKWException "Finding resource of type 'IMAGE' failed: ..." when
    // the program has no such resource.
    explicit CKWIResByteStream(const char* id);

private:
    explicit CKWIResByteStream(const plat::os::ResourceData& resource);
};

}  // namespace Kabelwurm::IO
