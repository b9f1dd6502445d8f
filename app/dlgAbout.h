#pragma once

#include "framework/Form.h"

#include <cstdint>
#include <string>

// The About box: the program's version, the copyright line and the distributor's contact details from the
// distributor file, with the e-mail and web addresses as links opened by the desktop's mail program and web
// browser.
namespace kx::fw {
class GlyphButton;
class GroupBox;
class Label;
} // namespace kx::fw

namespace kx::app {

class TdlgAbout : public fw::Form {
public:
    // The distributor record (780 bytes) is kept by pointer, not copied; null shows no distributor.
    TdlgAbout(fw::Component* owner, const uint8_t* distributorRecord);
    ~TdlgAbout() override;

    fw::Label* lblCopyright = nullptr;
    fw::Label* lblVersionInfo = nullptr;
    fw::GroupBox* GroupBox2 = nullptr;
    fw::Label* lblCompanyInfo = nullptr;
    fw::Label* lblDistributedBy = nullptr;
    fw::Label* lblAddress = nullptr;
    fw::Label* lblPhone = nullptr;
    fw::Label* lblPhoneNum = nullptr;
    fw::Label* lblFax = nullptr;
    fw::Label* lblFaxNum = nullptr;
    fw::Label* lblEMail = nullptr;
    fw::Label* lblInternet = nullptr;
    fw::Label* stMailTo = nullptr;
    fw::Label* stWebLink = nullptr;
    fw::GlyphButton* btnOK = nullptr;

    const std::string& WebLink() const { return webLink_; }
    const std::string& MailLink() const { return mailLink_; }

    // Opens a link with the desktop's handler, only for http, https and mailto URLs; false otherwise.
    static bool OpenLink(const std::string& link);

private:
    void FormCreate(fw::Object* sender);

    const uint8_t* distributor_;
    std::string webLink_;
    std::string mailLink_;
    bool webHighlighted_ = false;
    bool mailHighlighted_ = false;
};

class TfrmMain;
// The Help menu's About command: the box with the version text (1921) and the main window's distributor
// record, shown modally.
void RunAboutDialog(TfrmMain& mainWindow);

} // namespace kx::app
