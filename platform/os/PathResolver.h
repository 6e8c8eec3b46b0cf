#pragma once

#include <string>
#include <string_view>

// Finds the file a Windows-style name means on a case-sensitive file system.
// Every call of the layer that takes a path resolves it here.
namespace plat::os {

enum class ResolveScope {
    // The whole name must name an existing entry.
    WholePath,
    // Only the directory part is looked up; the last component is kept as
    // given (a file about to be created, a search pattern).
    DirectoryPart,
};

// '\' becomes '/'. The name is used as it is when it exists; otherwise each
// component is taken as it is when it exists, else the entry of its directory
// that equals it ignoring ASCII case (the byte-wise smallest of several, which
// is logged once). When a component has no match the name is returned with '/'
// separators only, so the call that uses it fails with the system's own error.
std::string ResolvePath(std::string_view name, ResolveScope scope = ResolveScope::WholePath);

}  // namespace plat::os
