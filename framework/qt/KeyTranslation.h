#pragma once

// Framework-internal: Qt keys to virtual-key codes, and the character a key press types.
#include <QKeyEvent>
#include <cstdint>

namespace kx::fw::qt {

// The virtual-key code of the key (US layout for the punctuation keys); 0 for keys without one.
uint16_t VirtualKeyOf(const QKeyEvent& event);

// The code-page character the key press types, as the platform's keyboard translation gives it: control
// characters for Ctrl+letter (1-26), Enter (13), Escape (27), Backspace (8) and Tab (9); the typed text
// otherwise; 0 when the key types nothing (Alt combinations included: those are accelerators).
char CharacterOf(const QKeyEvent& event, uint16_t virtualKey);

} // namespace kx::fw::qt
