/*
 * Writes a fontconfig file listing only the given folders, with its cache inside the scratch
 * folder and the metric aliases included where present. It then points FONTCONFIG_FILE at that
 * file and reloads, so the next font opened reads it.
 */
#include "gdi/TestSupport.h"

#include <cstdlib>
#include <fstream>

#include "gdi/FontFace.h"

namespace plat::gdi::testing {

std::string UseFontFolders(const std::string& scratchFolder, const std::vector<std::string>& fontFolders) {
    const std::string file = scratchFolder + "/fonts.conf";
    std::ofstream out(file, std::ios::trunc);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
    for (const std::string& folder : fontFolders) out << "  <dir>" << folder << "</dir>\n";
    out << "  <cachedir>" << scratchFolder << "/font-cache</cachedir>\n"
        << "  <include ignore_missing=\"yes\">/etc/fonts/conf.d/30-metric-aliases.conf</include>\n"
        << "</fontconfig>\n";
    out.close();
    setenv("FONTCONFIG_FILE", file.c_str(), 1);
    ReloadFontConfiguration();
    return file;
}

}  // namespace plat::gdi::testing
