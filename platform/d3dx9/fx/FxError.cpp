#include "d3dx9/fx/FxError.h"

namespace plat::d3dx9::fx {

FxError::FxError(const std::string& file, int line, const std::string& text)
    : std::runtime_error(file + "(" + std::to_string(line) + "): error: " + text),
      m_file(file),
      m_line(line),
      m_text(text) {}

}  // namespace plat::d3dx9::fx
