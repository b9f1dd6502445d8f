#include "framework/Clipboard.h"

namespace kx::fw {

bool ClipboardHasText() {
    return false;
}

std::string GetClipboardText() {
    return {};
}

void SetClipboardText(const std::string&) {}

} // namespace kx::fw
