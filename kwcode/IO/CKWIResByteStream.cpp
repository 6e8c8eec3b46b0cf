#include "IO/CKWIResByteStream.h"

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "os/Resources.h"

namespace Kabelwurm::IO {
namespace {

const char* const kImageType = "IMAGE";

plat::os::ResourceData FindImage(const char* id) {
    const std::optional<plat::os::ResourceData> resource = plat::os::FindResource(id, kImageType);
    if (!resource)
        throw Data::CKWException(Data::KWFormatString("Finding resource of type '%s' failed: %s.", kImageType,
                                                      Data::Exceptions::KWGetLastErrorString()));
    return *resource;
}

}  // namespace

CKWIResByteStream::CKWIResByteStream(const char* id) : CKWIResByteStream(FindImage(id)) {}

// The resource is part of the program and only read: the stream never gives
// it back.
CKWIResByteStream::CKWIResByteStream(const plat::os::ResourceData& resource)
    : CKWIMStream<char>(static_cast<char*>(const_cast<void*>(resource.data)), static_cast<int>(resource.size),
                        kReleaseNone) {}

}  // namespace Kabelwurm::IO
