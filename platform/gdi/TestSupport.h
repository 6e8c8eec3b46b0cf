#pragma once

#include <string>
#include <vector>

// Help for tests of the layer and of the code above it: fonts from a known
// folder only, whatever the machine has installed.
namespace plat::gdi::testing {

// Debian's fonts-liberation2: Liberation Sans, Serif and Mono.
inline const std::string kLiberationFolder = "/usr/share/fonts/truetype/liberation2";

// Writes a font configuration into the scratch folder that offers the fonts
// of the given folders only, with fontconfig's metric aliases ("Arial" is
// Liberation Sans) and a cache inside the scratch folder, points
// FONTCONFIG_FILE at it and makes the next font read it. Returns the file.
std::string UseFontFolders(const std::string& scratchFolder, const std::vector<std::string>& fontFolders);

}  // namespace plat::gdi::testing
