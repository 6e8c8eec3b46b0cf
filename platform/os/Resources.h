#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The program's own embedded data (pictures, icons), found by id and type
// text ("121", "IMAGE"). The program registers what is linked into it at
// start-up, or how to make it when it is first found; the data are never
// copied and must outlive their use.
namespace plat::os {

struct ResourceData {
    const void* data;
    size_t size;
};

// Registering an id and type again replaces the earlier data.
void RegisterResource(const std::string& id, const std::string& type, const void* data, size_t size);
// Data that the function gives whenever the resource is found.
void RegisterResource(const std::string& id, const std::string& type, std::function<ResourceData()> data);

// Nothing, with kErrorResourceNameNotFound, when no such resource is registered.
std::optional<ResourceData> FindResource(const std::string& id, const std::string& type);

}  // namespace plat::os
