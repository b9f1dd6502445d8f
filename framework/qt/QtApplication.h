#pragma once

// Framework-internal: the one Qt application object, and conversions between the framework's values
// and Qt's. Only framework sources include this.
#include "framework/Canvas.h"
#include "framework/Font.h"
#include "framework/Types.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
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

// The text metrics of font as Qt realised it (metrics measured from it); source is the Font it was made from.
TextMetric ToTextMetric(const QFont& font, const QFontMetrics& metrics, const Font& source);

} // namespace kx::fw::qt
