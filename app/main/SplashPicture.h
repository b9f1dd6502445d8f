#pragma once

#include "framework/Bitmap.h"

#include <cstdint>
#include <memory>
#include <string>

// The program's own pictures, kept by number as the program's bitmap resources: 800 is the splash picture
// shown while the program starts (the product's name, a thermometer and the program's version), 801 the
// program's icon (a thermometer), which its windows show in their captions.
namespace kx::app {

constexpr uint32_t kSplashBitmapId = 800;
constexpr uint32_t kProgramIconId = 801;
constexpr int kProgramIconSize = 32;
// The splash picture's size: with the splash window's one-pixel border the window is 402 by 250.
constexpr int kSplashPictureWidth = 400;
constexpr int kSplashPictureHeight = 248;

// The bitmap resource of the number, made afresh; null for a number the program has no picture for.
std::unique_ptr<fw::Bitmap> LoadProgramBitmap(uint32_t id);

// The version text the splash picture shows ("Version 2.5.44").
std::string ProgramVersionText();

} // namespace kx::app
