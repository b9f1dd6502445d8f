#pragma once

#include "framework/Form.h"
#include "platform/SerialPortList.h"

#include <cstdint>
#include <string>
#include <vector>

// The Options dialog: the serial port the instrument is on, the recent-files list and the confirmation of
// deletes, on the pages of a notebook. A fourth page of defaults for new products is built but never shown,
// filled or read.
//
// The port box lists the serial ports of the system as "COM<N>  (<path>)", so that the number is the text
// after the first three characters. It is editable: the user may type the path of any terminal device
// instead. OK accepts a listed port (an unmapped one is mapped to its number on the way), or a typed path
// that is a character device, which is mapped to a free number; a typed path that is not a character device
// is refused with an error box naming it, and the dialog stays open. The dialog only chooses: moving the
// values in and out of the user's settings is the Options command's work (OptionsCommand.h).
namespace kx::fw {
class CheckBox;
class ComboBox;
class GlyphButton;
class GroupBox;
class Label;
} // namespace kx::fw

namespace kx::widgets {
class TZivController;
class TZivNotebook;
class TZivPictureField;
class TZivSpinner;
class TZivTabPage;
} // namespace kx::widgets

namespace kx::app {

class TdlgSettings : public fw::Form {
public:
    // The port box lists what the lister finds in these folders (the system's own by default).
    explicit TdlgSettings(fw::Component* owner, platform::SerialPortFolders portFolders = {});
    ~TdlgSettings() override;

    fw::GlyphButton* btnOK = nullptr;
    fw::GlyphButton* btnCancel = nullptr;
    widgets::TZivController* ZivController1 = nullptr;
    widgets::TZivNotebook* nbkSettings = nullptr;

    // "&Communications"
    widgets::TZivTabPage* pgCommunications = nullptr;
    fw::GroupBox* grpComPort = nullptr;
    fw::Label* lblComPort = nullptr;
    fw::ComboBox* cmbComPort = nullptr;

    // "&File"
    widgets::TZivTabPage* pgFile = nullptr;
    fw::CheckBox* cbxMRUList = nullptr;
    widgets::TZivPictureField* edtNumMRUFiles = nullptr;
    widgets::TZivSpinner* spnNumMRUFiles = nullptr;
    fw::Label* lblEntries = nullptr;

    // "&Views"
    widgets::TZivTabPage* pgViews = nullptr;
    fw::CheckBox* cbxConfirmOnDelete = nullptr;

    // "&Database" (never shown)
    widgets::TZivTabPage* pgDatabase = nullptr;
    fw::Label* lblDefLowerSpec = nullptr;
    widgets::TZivPictureField* edtDefLowerSpec = nullptr;
    fw::Label* lblDefUpperSpec = nullptr;
    widgets::TZivPictureField* edtDefUpperSpec = nullptr;
    fw::CheckBox* cbxDefLowerAlarm = nullptr;
    fw::CheckBox* cbxDefUpperAlarm = nullptr;
    fw::Label* lblReadingDelay = nullptr;
    widgets::TZivPictureField* edtReadingDelay = nullptr;
    fw::Label* lblSeconds = nullptr;

    // Fills the port box (run once, as the form is created).
    void FormCreate(fw::Object* sender);
    // Either check box: the count field and its spinner are enabled exactly when the list is.
    void cbxMRUListClick(fw::Object* sender);
    // Accepts the port (see above) and ends the dialog with mrOk, or refuses it and keeps the dialog open; a
    // recent-files count outside 1 to 9 while its field is enabled keeps the dialog open as well.
    void btnOKClick(fw::Object* sender);

    // The ports listed, in the order of the box's entries.
    const std::vector<platform::SerialPortEntry>& Ports() const { return ports_; }
    // "COM<N>  (<path>)".
    static std::string PortEntryText(const platform::SerialPortEntry& port);
    // Selects the entry whose number (the text after its first three characters) is Port, else the first.
    void SelectComPort(uint16_t port);
    // The port number OK accepted; 0 before that.
    uint16_t ChosenComPort() const { return chosenPort_; }

private:
    // The number of the port the box names, mapping it when needed; 0 (after an error box) when it is refused.
    uint16_t AcceptComPort();
    // The number for a listed port, mapping an unmapped one to the number it was shown with.
    uint16_t AcceptListedPort(const platform::SerialPortEntry& port);
    // The lowest number that no entry of the box shows.
    uint32_t LowestUnlistedNumber() const;
    void ShowError(const std::string& text);

    platform::SerialPortFolders portFolders_;
    std::vector<platform::SerialPortEntry> ports_;
    uint16_t chosenPort_ = 0;
};

} // namespace kx::app
