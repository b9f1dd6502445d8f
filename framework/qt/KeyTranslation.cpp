/*
 * Translates a Qt key event in two steps: first to a virtual-key code, then, from that code and
 * the modifiers, to the character the press types. The first step tries the keypad, then letters,
 * digits, function keys and punctuation, and last the named keys. The second relies on the code
 * from the first for control characters and uses Qt's text for the rest. Both answer 0 when there
 * is nothing to give.
 */
#include "framework/qt/KeyTranslation.h"

#include "framework/Messages.h"
#include "framework/Text.h"

#include <array>
#include <utility>

namespace kx::fw::qt {

namespace {

// Punctuation keys by either of their two characters (US layout).
constexpr std::array<std::pair<int, uint16_t>, 22> kPunctuation = {{
    {Qt::Key_Semicolon, VK_OEM_1},    {Qt::Key_Colon, VK_OEM_1},          {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},      {Qt::Key_Comma, VK_OEM_COMMA},      {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},    {Qt::Key_Underscore, VK_OEM_MINUS}, {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD}, {Qt::Key_Slash, VK_OEM_2},          {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},    {Qt::Key_AsciiTilde, VK_OEM_3},     {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BraceLeft, VK_OEM_4},    {Qt::Key_Backslash, VK_OEM_5},      {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_BraceRight, VK_OEM_6},     {Qt::Key_Apostrophe, VK_OEM_7},
    {Qt::Key_QuoteDbl, VK_OEM_7},
}};

// The shifted digits of the US layout: Shift+1 is "!", and so on.
constexpr std::array<int, 10> kShiftedDigits = {
    Qt::Key_ParenRight, Qt::Key_Exclam,      Qt::Key_At,        Qt::Key_NumberSign, Qt::Key_Dollar,
    Qt::Key_Percent,    Qt::Key_AsciiCircum, Qt::Key_Ampersand, Qt::Key_Asterisk,   Qt::Key_ParenLeft};

} // namespace

uint16_t VirtualKeyOf(const QKeyEvent& event) {
    const int key = event.key();
    const bool keypad = (event.modifiers() & Qt::KeypadModifier) != 0;
    // The keypad goes first because its keys share Qt codes with the main block: 5 must become
    // VK_NUMPAD5 here, not '5'. Keypad keys not listed, such as Enter or the arrows, fall through
    // to the general tables.
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            return static_cast<uint16_t>(VK_NUMPAD0 + (key - Qt::Key_0));
        }
        switch (key) {
        case Qt::Key_Asterisk:
            return VK_MULTIPLY;
        case Qt::Key_Plus:
            return VK_ADD;
        case Qt::Key_Minus:
            return VK_SUBTRACT;
        case Qt::Key_Period:
        // Some keyboard layouts have a comma on the keypad's decimal key.
        case Qt::Key_Comma:
            return VK_DECIMAL;
        case Qt::Key_Slash:
            return VK_DIVIDE;
        case Qt::Key_Clear:
            return VK_CLEAR;
        default:
            break;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Letter codes are the ASCII capitals whatever the Shift state: Key_C gives 'A' + 2, which
        // is 'C'.
        return static_cast<uint16_t>('A' + (key - Qt::Key_A));
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return static_cast<uint16_t>('0' + (key - Qt::Key_0));
    }
    // The position in the table is the digit: Key_Asterisk stands at index 8 and gives '8'. The
    // keypad's asterisk has already returned VK_MULTIPLY.
    for (size_t digit = 0; digit < kShiftedDigits.size(); ++digit) {
        if (key == kShiftedDigits[digit]) {
            return static_cast<uint16_t>('0' + digit);
        }
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        return static_cast<uint16_t>(VK_F1 + (key - Qt::Key_F1));
    }
    for (const auto& [qtKey, vk] : kPunctuation) {
        if (key == qtKey) {
            return vk;
        }
    }
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Clear:
        return VK_CLEAR;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Print:
        return VK_SNAPSHOT;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Help:
        return VK_HELP;
    case Qt::Key_Meta:
        return VK_LWIN;
    case Qt::Key_Menu:
        return VK_APPS;
    case Qt::Key_NumLock:
        return VK_NUMLOCK;
    case Qt::Key_ScrollLock:
        return VK_SCROLL;
    default:
        return 0;
    }
}

char CharacterOf(const QKeyEvent& event, uint16_t virtualKey) {
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    const bool alt = (modifiers & Qt::AltModifier) != 0;
    // Alt together with Ctrl goes on, because AltGr can arrive as that pair and does type
    // characters.
    if (alt && !ctrl) {
        return 0;
    }
    // These keys are decided by code, before the Ctrl rules and the text filter below, which would
    // otherwise turn them into 0.
    switch (virtualKey) {
    case VK_RETURN:
        return ctrl ? '\n' : '\r';
    case VK_ESCAPE:
        return 27;
    case VK_BACK:
        return ctrl ? 127 : 8;
    case VK_TAB:
        return ctrl ? 0 : '\t';
    default:
        break;
    }
    if (ctrl && !alt) {
        if (virtualKey >= 'A' && virtualKey <= 'Z') {
            // Ctrl+A gives 1, Ctrl+C gives 3 and Ctrl+Z gives 26; the bracket and backslash keys
            // below carry on with 27 to 29.
            return static_cast<char>(virtualKey - 'A' + 1);
        }
        switch (virtualKey) {
        case VK_SPACE:
            return ' ';
        case VK_OEM_4:
            return 27;
        case VK_OEM_5:
            return 28;
        case VK_OEM_6:
            return 29;
        default:
            return 0;
        }
    }
    const QString text = event.text();
    // Control characters that belong to a key press were returned above, so any still in the text
    // count as nothing typed.
    if (text.isEmpty() || text.at(0).unicode() < 32 || text.at(0).unicode() == 127) {
        return 0;
    }
    // Only the first UTF-16 unit is used. The fw:: is needed because this function's own name
    // hides the outer one.
    return fw::CharacterOf(text.at(0).unicode());
}

} // namespace kx::fw::qt
