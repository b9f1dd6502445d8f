#pragma once

// Framework-internal: the image behind a Bitmap.
#include "framework/Bitmap.h"

#include <QImage>

namespace kx::fw {

struct BitmapAccess {
    static QImage& Image(Bitmap& bitmap);
    static const QImage& Image(const Bitmap& bitmap);
    // Replaces the picture (converted to the bitmap's pixel format).
    static void SetImage(Bitmap& bitmap, const QImage& image);
};

} // namespace kx::fw
