#include "framework/Clipboard.h"

#include "framework/qt/BitmapAccess.h"
#include "framework/qt/QtApplication.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace kx::fw {

namespace {

QClipboard* SystemClipboard() {
    qt::EnsureApplication();
    return QGuiApplication::clipboard();
}

// The clipboard's plain text; empty when it holds no text at all (an image, nothing).
QString ClipboardQText() {
    const QMimeData* data = SystemClipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText()) {
        return {};
    }
    return data->text();
}

} // namespace

bool ClipboardAvailable() {
    return SystemClipboard() != nullptr;
}

bool ClipboardHasText() {
    return !ClipboardQText().isEmpty();
}

std::string GetClipboardText() {
    // Surrogate pairs become one character, so a character outside the code page reads as one "?".
    return qt::FromQString(ClipboardQText());
}

void SetClipboardText(const std::string& text) {
    SystemClipboard()->setText(qt::ToQString(text), QClipboard::Clipboard);
}

} // namespace kx::fw

namespace kx::fw {

bool ClipboardHasImage() {
    const QMimeData* data = SystemClipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasImage();
}

bool GetClipboardBitmap(Bitmap& bitmap) {
    const QImage image = SystemClipboard()->image(QClipboard::Clipboard);
    if (image.isNull()) {
        return false;
    }
    BitmapAccess::SetImage(bitmap, image);
    return true;
}

void SetClipboardBitmap(const Bitmap& bitmap) {
    SystemClipboard()->setImage(BitmapAccess::Image(bitmap), QClipboard::Clipboard);
}

} // namespace kx::fw
