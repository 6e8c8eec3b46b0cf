#pragma once

#include <cstdint>

// Virtual-key codes of SDL's keys.
namespace plat::ui {

// The code of the key; 0 for keys that have none.
int VirtualKeyOf(int32_t sdlKey);

// The SDL key for the code (the left one of a pair); 0 when none has it.
int32_t SdlKeyOf(int virtualKey);

}  // namespace plat::ui
