#pragma once

#include <string>

// The system clipboard as the program's 8-bit text (code page 1252). Text placed on it is offered to other
// programs as Unicode text; text taken from it is converted back, a character the code page lacks becoming
// "?". An empty clipboard, or one holding no text (an image, nothing at all), reads as no text.
//
// Under X the clipboard belongs to the program that last set it, and other programs ask that program for its
// contents through the event loop: a copy is readable by others only while this process runs and handles
// events.
namespace kx::fw {

class Bitmap;

// True when the platform gives the program a clipboard to use.
bool ClipboardAvailable();
// True when the clipboard holds text (an empty text counts as none).
bool ClipboardHasText();
// The clipboard's text in code page 1252; empty when it holds none.
std::string GetClipboardText();
// Puts Text on the clipboard as plain text, replacing what it held.
void SetClipboardText(const std::string& text);

// Pictures: the clipboard holds an image (a bitmap other programs can paste), replacing what it held.
bool ClipboardHasImage();
// Copies the clipboard's image into Bitmap; false (Bitmap unchanged) when it holds none.
bool GetClipboardBitmap(Bitmap& bitmap);
void SetClipboardBitmap(const Bitmap& bitmap);

} // namespace kx::fw
