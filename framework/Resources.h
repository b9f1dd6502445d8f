#pragma once

#include "framework/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// The program's built-in resources: named blocks of data (raw data, bitmaps, cursors) compiled into the
// binary and registered at start-up by the part that carries them. Names compare without regard to case.
namespace kx::fw {

enum class ResourceType : uint16_t { Cursor = 1, Bitmap = 2, RCData = 10 };

// Registers a resource; Data must stay valid for the life of the process (a static array). A second
// registration of the same type and name replaces the first.
void RegisterResource(ResourceType type, const std::string& name, const uint8_t* data, size_t size);
// The resource's bytes; an empty span (null data) when there is none.
std::span<const uint8_t> FindResource(ResourceType type, const std::string& name);

// The named bitmap resource (PNG or BMP data) as a new bitmap, or null when there is none or its data is
// no picture.
std::unique_ptr<Bitmap> LoadBitmapResource(const std::string& name);

using CursorHandle = uintptr_t;
// The named cursor resource (a PNG or BMP picture, hot spot at its centre) as a cursor handle; 0 when there
// is none. The handle stays valid until DestroyCursor.
CursorHandle LoadCursorResource(const std::string& name);
void DestroyCursor(CursorHandle cursor);
// The picture of a loaded cursor, or null for an unknown handle.
const Bitmap* CursorPicture(CursorHandle cursor);

} // namespace kx::fw
