#pragma once

// What the program's routines need of the main window: its shutdown flag and the user settings it owns. The
// main window implements it; tests give a small one of their own.
namespace kx::app {

class AppSettings;

class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;
    // True once the main window has started to close: library errors are no longer shown.
    virtual bool IsClosing() const = 0;
    virtual AppSettings& GetSettings() = 0;
};

} // namespace kx::app
