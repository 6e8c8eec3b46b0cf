/*
 * A process-wide map from id and type to a function that yields the data. Registering a fixed
 * block wraps its pointer and size in such a function, so every lookup calls one.
 */
#include "os/Resources.h"

#include <map>
#include <mutex>
#include <utility>

#include "os/LastError.h"

namespace plat::os {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::function<ResourceData()>> resources;
};

Registry& TheRegistry() {
    static Registry s_registry;
    return s_registry;
}

}  // namespace

void RegisterResource(const std::string& id, const std::string& type, const void* data, size_t size) {
    RegisterResource(id, type, [data, size] { return ResourceData{data, size}; });
}

void RegisterResource(const std::string& id, const std::string& type, std::function<ResourceData()> data) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.resources[{id, type}] = std::move(data);
}

std::optional<ResourceData> FindResource(const std::string& id, const std::string& type) {
    // The function is copied out under the lock and called after the lock is released, so a
    // function that itself registers or finds resources does not deadlock on the registry.
    std::function<ResourceData()> data;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        const auto found = registry.resources.find({id, type});
        if (found == registry.resources.end()) {
            // Only a miss sets the last error; a hit leaves it as it was.
            SetLastError(kErrorResourceNameNotFound);
            return std::nullopt;
        }
        data = found->second;
    }
    // Data made when first found may take a while: no other lookup waits.
    return data();
}

}  // namespace plat::os
