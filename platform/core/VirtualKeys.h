#pragma once
// Virtual-key codes: what a key message carries, what kiv::ui::VirtualKeyOf
// makes of a key event, and what the editor's and the dump control's key
// handlers take. A letter's code is its upper-case character, a digit's its
// character. Qt-free.
namespace kiv {

enum VirtualKey : int {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12, // Alt
    VK_PAUSE = 0x13,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21, // Page Up
    VK_NEXT = 0x22,  // Page Down
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_NUMPAD0 = 0x60, // to VK_NUMPAD0 + 9
    VK_F1 = 0x70,      // to VK_F1 + 23 (F24)
    VK_F2 = 0x71,
    VK_F3 = 0x72,
    VK_F4 = 0x73,
    VK_F11 = 0x7A,
};

} // namespace kiv
