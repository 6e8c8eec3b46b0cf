/*
 * Builds the editor's spelling of a template instance's name from given argument names.
 */
#include "Data/KWTypeName.h"

namespace Kabelwurm::Data {

std::string KWTemplateTypeName(const char* templateName, const char* const* arguments, int count) {
    std::string name = templateName;
    name += '<';
    for (int i = 0; i < count; ++i) {
        if (i > 0) name += ',';
        name += arguments[i];
    }
    // Keeps "> >" apart, as in "X<Y<int> >".
    if (name.back() == '>') name += ' ';
    name += '>';
    return name;
}

}  // namespace Kabelwurm::Data
