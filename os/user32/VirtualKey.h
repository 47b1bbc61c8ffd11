// Physical keys to the Windows virtual-key numbers that games test (vk_left = 37 ...).
#pragma once

#include <cstdint>

// The virtual key of an SDL scancode and key symbol, and whether Windows marks the key as extended (right Ctrl,
// right Alt, the arrow and editing keys outside the number pad, number-pad Enter and divide ...). Letters follow
// the key symbol of the keyboard layout, every other key its position. 0 when the key has no virtual key.
uint32_t VirtualKey_FromScancode(int scancode, int32_t keySymbol, bool* extended);

// True while a key with that virtual key is held (the left/right forms 0xA0-0xA5 name one side; 0x10-0x12 either).
bool VirtualKey_IsDown(uint32_t virtualKey);

// The character a key types, as the keyboard's text would give it: letters by their case (shift, or caps lock,
// gives capitals; both give small letters), the digit row, space, the number pad's digits and signs, and the
// punctuation keys at their positions on a US keyboard. 0 for keys that type no printable character (Return,
// Backspace, Tab and Escape give their control characters through TranslateMessage).
uint32_t VirtualKey_Character(uint32_t virtualKey, bool shift, bool capsLock);
