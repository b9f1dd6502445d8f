#pragma once

#include "framework/Form.h"

#include <cstdint>
#include <functional>
#include <string>

// The program's document windows: the MDI children of the main window (readings windows, graph windows and
// database editors). The main window's menu acts on the active child through the operations below; a window
// class overrides those its commands reach, and the others do nothing.
namespace kx::app {

class TfrmMain;

enum class ChildWindowClass : uint8_t { kDatabaseEditor, kReadings, kGraph };

// Edit command codes the main window forwards to a database editor, as its Edit items' tags carry them.
constexpr uint16_t kEditNew = 0x3000;
constexpr uint16_t kEditNewProduct = 0x3001;
constexpr uint16_t kEditNewLocation = 0x3002;
constexpr uint16_t kEditNewUser = 0x3003;
constexpr uint16_t kEditDelete = 0x3004;
constexpr uint16_t kEditCut = 0x3005;
constexpr uint16_t kEditCopy = 0x3006;
constexpr uint16_t kEditPaste = 0x3007;
constexpr uint16_t kEditMoveUp = 0x3008;
constexpr uint16_t kEditMoveDown = 0x3009;
constexpr uint16_t kEditNewCorrectiveAction = 0x300A;

class ChildWindow : public fw::Form {
public:
    // Made as an MDI child of the application's main form, hidden until the main window shows it.
    ChildWindow(fw::Component* owner, ChildWindowClass windowClass);
    ~ChildWindow() override;

    ChildWindowClass WindowClass() const { return windowClass_; }

    // Whether the window's opening (its download or file load) succeeded: a window that did not open is
    // freed by whoever made it, without being shown.
    bool Opened() const { return opened_; }
    // True while the window's opening runs (it is not offered in the window list then).
    bool Opening() const { return opening_; }
    // True while the window runs a device operation (a download or upload): the Window menu neither lists
    // nor closes it.
    bool InDeviceOperation() const { return inDeviceOperation_; }
    // The opening found that the attached instrument holds no readings (the main window then says so).
    bool HoldsNoReadings() const { return holdsNoReadings_; }
    // The file the window shows ("" for one read from the instrument or not yet saved).
    const std::string& FileName() const { return fileName_; }

    // The commands of the main menu that act on the active child. Save and SaveAs answer whether the window
    // was saved to the file it now shows (the main window then adds its file name to the recent files).
    virtual bool Save() { return false; }
    virtual bool SaveAs() { return false; }
    virtual void Print() {}
    virtual void CopyToClipboard() {}
    virtual void SelectAll() {}
    virtual void InvertSelection() {}
    // A database editor's Edit commands by code (true when carried out), and whether one is available now.
    virtual bool ExecuteEditCommand(uint16_t) { return false; }
    virtual bool IsEditCommandEnabled(uint16_t) const { return false; }
    // A database editor's upload to the attached instrument: true when the instrument took it.
    virtual bool Upload() { return false; }
    // The main window's close, which this window had agreed to, was refused by another window: the answer
    // was for that close only, so the window asks again the next time it closes.
    virtual void CloseAbandoned() {}

protected:
    void SetOpened(bool opened) { opened_ = opened; }
    void SetOpening(bool opening) { opening_ = opening; }
    void SetInDeviceOperation(bool busy) { inDeviceOperation_ = busy; }
    void SetHoldsNoReadings(bool none) { holdsNoReadings_ = none; }
    void SetFileName(const std::string& fileName) { fileName_ = fileName; }
    // Names the window Base, or Base_2, Base_3, ... when its owner holds a component of that name already
    // (several windows of one class live side by side under one owner).
    void SetUniqueName(const std::string& base);
    // A close question answered Yes while another window's device operation runs: the save or upload cannot
    // start inside that operation, so the window stays, and the user is told why.
    static void TellWindowStaysWhileBusy();

private:
    ChildWindowClass windowClass_;
    bool opened_ = false;
    bool opening_ = false;
    bool inDeviceOperation_ = false;
    bool holdsNoReadings_ = false;
    std::string fileName_;
};

// The kinds of document the main window opens: 1 a database (template file, or the attached instrument's
// database), 2 readings (data file, or the attached instrument's readings).
enum class DocumentKind : uint8_t { kUnknown = 0, kDatabase = 1, kReadings = 2 };

// Makes the child window of a kind for a file (an empty path: for the attached instrument). The window runs
// its opening while it is made; the maker answers it whether it opened or not (null only when it could not be
// made at all).
using ChildWindowMaker = std::function<ChildWindow*(TfrmMain& main, const std::string& path)>;

// The window classes register their makers here; an empty maker takes the kind's registration away. Answers
// the maker the kind had, for a test to put back.
ChildWindowMaker RegisterChildWindowKind(DocumentKind kind, ChildWindowMaker maker);
// The kind's maker, or an empty one when none is registered.
const ChildWindowMaker& ChildWindowMakerOf(DocumentKind kind);

} // namespace kx::app
