#pragma once

// The notebook's cursor resource, shown at design time while the pointer is over a tab.
namespace kx::widgets {

constexpr const char* kZivTabCursorName = "ZVTABCURSOR";

// Registers the tab cursor with the program's resources (once; later calls do nothing).
void RegisterZivNotebookCursor();

} // namespace kx::widgets
