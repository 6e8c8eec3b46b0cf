/*
 * Translates between SDL keycodes and the layer's virtual-key codes in both directions. Letters
 * and digits are mapped by arithmetic on their ranges, and every other key goes through one shared
 * table that both functions scan from the top. Because both directions read the same table, a
 * virtual key that several SDL keys share (Shift, Control, Alt, Return) maps back to whichever row
 * comes first.
 */
#include "ui/Keys.h"

#include <SDL.h>

#include "ui/User32.h"

namespace plat::ui {
namespace {

// One pairing of an SDL keycode with its virtual-key code; several rows may share a virtual key.
struct KeyRow {
    SDL_Keycode sdl;
    int virtualKey;
};

// Letters and digits follow a rule (below); these are the rest.
constexpr KeyRow kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK},
    {SDLK_TAB, VK_TAB},
    {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN},
    {SDLK_LSHIFT, VK_SHIFT},
    {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL},
    {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU},
    {SDLK_PAUSE, VK_PAUSE},
    {SDLK_ESCAPE, VK_ESCAPE},
    {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT},
    {SDLK_END, VK_END},
    {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},
    {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},
    {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},
    {SDLK_KP_0, VK_NUMPAD0},
    {SDLK_KP_1, VK_NUMPAD0 + 1},
    {SDLK_KP_2, VK_NUMPAD0 + 2},
    {SDLK_KP_3, VK_NUMPAD0 + 3},
    {SDLK_KP_4, VK_NUMPAD0 + 4},
    {SDLK_KP_5, VK_NUMPAD0 + 5},
    {SDLK_KP_6, VK_NUMPAD0 + 6},
    {SDLK_KP_7, VK_NUMPAD0 + 7},
    {SDLK_KP_8, VK_NUMPAD0 + 8},
    {SDLK_KP_9, VK_NUMPAD0 + 9},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY},
    {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_MINUS, VK_SUBTRACT},
    {SDLK_KP_PERIOD, VK_DECIMAL},
    {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_F1, VK_F1},
    {SDLK_F2, VK_F1 + 1},
    {SDLK_F3, VK_F1 + 2},
    {SDLK_F4, VK_F1 + 3},
    {SDLK_F5, VK_F1 + 4},
    {SDLK_F6, VK_F1 + 5},
    {SDLK_F7, VK_F1 + 6},
    {SDLK_F8, VK_F1 + 7},
    {SDLK_F9, VK_F1 + 8},
    {SDLK_F10, VK_F1 + 9},
    {SDLK_F11, VK_F1 + 10},
    {SDLK_F12, VK_F1 + 11},
};

}  // namespace

int VirtualKeyOf(int32_t sdlKey) {
    // A letter's code is its capital; a digit's code is the digit.
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return 'A' + (sdlKey - SDLK_a);
    // SDL's digit keycodes are the digit characters themselves, so SDLK_5 is '5' and is returned
    // unchanged.
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return sdlKey;
    // First matching row wins; a keycode in no row and outside both ranges gives 0.
    for (const KeyRow& row : kKeys)
        if (row.sdl == sdlKey) return row.virtualKey;
    return 0;
}

int32_t SdlKeyOf(int virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') return SDLK_a + (virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9') return virtualKey;
    // Rows are searched in table order, so VK_SHIFT gives SDLK_LSHIFT and VK_RETURN gives
    // SDLK_RETURN, never SDLK_KP_ENTER.
    for (const KeyRow& row : kKeys)
        if (row.virtualKey == virtualKey) return row.sdl;
    return SDLK_UNKNOWN;
}

}  // namespace plat::ui
