/*
 * Supplies the Qt side of the framework's basic values: one application object, and conversions of
 * text, colours and fonts. ToQFont makes sure of the application itself, since fonts need it.
 * ToTextMetric expects metrics measured from the very font passed with them, because it subtracts
 * one's size from the other's height.
 */
#include "framework/qt/QtApplication.h"

#include "framework/Text.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <algorithm>

namespace kx::fw::qt {

void EnsureApplication() {
    if (QCoreApplication::instance()) {
        return;
    }
    // Lives for the rest of the process: windows and fonts may outlive any scope that could own it.
    static int argc = 1;
    // QApplication keeps referring to argc and argv for as long as it lives, so these are static;
    // locals would dangle after the return.
    static char name[] = "Kestralogix";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

QString ToQString(const std::string& text) {
    const std::u16string wide = TextToUtf16(text);
    // A QChar is one UTF-16 unit, which makes the cast valid. The length is passed along, so Qt
    // does not search for a terminating zero.
    return QString(reinterpret_cast<const QChar*>(wide.data()), static_cast<qsizetype>(wide.size()));
}

std::string FromQString(const QString& text) {
    return TextFromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

QRgb ToQRgb(uint32_t rgb) {
    // The framework keeps red in the lowest byte, Qt in the third: 0x0000FF becomes 0xFFFF0000,
    // with full opacity added.
    return qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

uint32_t FromQRgb(QRgb rgb) {
    return static_cast<uint32_t>(
        RGB(static_cast<uint8_t>(qRed(rgb)), static_cast<uint8_t>(qGreen(rgb)), static_cast<uint8_t>(qBlue(rgb))));
}

QFont ToQFont(const Font& font) {
    EnsureApplication();
    QFont q(QString::fromStdString(SubstituteFontFace(font.Name())));
    q.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
    q.setHintingPreference(QFont::PreferFullHinting);
    q.setBold((font.Style() & fsBold) != 0);
    q.setItalic((font.Style() & fsItalic) != 0);
    q.setUnderline((font.Style() & fsUnderline) != 0);
    q.setStrikeOut((font.Style() & fsStrikeOut) != 0);
    if (font.Pitch() == FontPitch::fpFixed) {
        q.setFixedPitch(true);
        q.setStyleHint(QFont::Monospace);
    }
    // A negative height is the character size itself: -16 gives 16 pixels. A positive one limits
    // the whole cell, so the size shrinks until the measured height fits, stopping at 1. Zero
    // gives 8 points at the screen's resolution.
    const int height = font.Height();
    if (height < 0) {
        q.setPixelSize(-height);
    } else if (height > 0) {
        // A cell height: the largest character size whose cell fits.
        int size = height;
        q.setPixelSize(size);
        while (size > 1 && QFontMetrics(q).height() > height) {
            q.setPixelSize(--size);
        }
    } else {
        q.setPixelSize(MulDiv(8, ScreenPixelsPerInch, 72));
    }
    return q;
}

TextMetric ToTextMetric(const QFont& font, const QFontMetrics& metrics, const Font& source) {
    TextMetric tm;
    tm.Height = metrics.height();
    tm.Ascent = metrics.ascent();
    tm.Descent = metrics.descent();
    // The part of the cell above the character size: a height of 19 with a pixel size of 16 gives
    // 3. The font needs a pixel size, as ToQFont sets.
    tm.InternalLeading = std::max(0, tm.Height - font.pixelSize());
    tm.ExternalLeading = std::max(0, metrics.leading());
    tm.AveCharWidth = metrics.averageCharWidth();
    tm.MaxCharWidth = metrics.maxWidth();
    tm.Weight = (source.Style() & fsBold) ? FW_BOLD : FW_NORMAL;
    // QFontInfo describes the font Qt actually found, which may differ from the one asked for.
    const bool fixed = QFontInfo(font).fixedPitch();
    // Despite its name, TMPF_FIXED_PITCH is set for fonts of variable pitch, as in GDI.
    tm.PitchAndFamily = static_cast<uint8_t>(TMPF_TRUETYPE | TMPF_VECTOR | (fixed ? 0 : TMPF_FIXED_PITCH));
    return tm;
}

} // namespace kx::fw::qt
