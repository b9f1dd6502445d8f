#pragma once

// Framework-internal: the one Qt application object, and conversions between the framework's values
// and Qt's. Only framework sources include this.
#include "framework/Font.h"
#include "framework/Types.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <string>

namespace kx::fw::qt {

// Creates the Qt application object on first use (the program may have made it already).
void EnsureApplication();

QString ToQString(const std::string& text);
std::string FromQString(const QString& text);

QRgb ToQRgb(uint32_t rgb);
uint32_t FromQRgb(QRgb rgb);

// The Qt font that draws Font (face substituted, pixel size from the height, no antialiasing).
QFont ToQFont(const Font& font);

} // namespace kx::fw::qt
