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
    bool WebHighlighted() const { return webHighlighted_; }
    bool MailHighlighted() const { return mailHighlighted_; }
    fw::Color HoverColor() const { return hoverColor_; }
    fw::Color NormalColor() const { return normalColor_; }

    // The version line; the dialog's layout follows its width.
    void SetVersionInfo(const std::string& text);

    // Opens a link with the desktop's handler, only for http, https and mailto URLs; false otherwise (a text
    // without one of these schemes, with control characters, or one nothing took).
    static bool OpenLink(const std::string& link);

private:
    void FormCreate(fw::Object* sender);
    // Places the visible rows of the contact group one below the other and sizes the group and the form.
    void ArrangeControls();
    void stMailToMouseMove(fw::Object* sender, fw::ShiftState shift, int x, int y);
    void stWebLinkMouseMove(fw::Object* sender, fw::ShiftState shift, int x, int y);
    void FormMouseMove(fw::Object* sender, fw::ShiftState shift, int x, int y);
    void LinkMouseUp(fw::Object* sender, fw::MouseButton button, fw::ShiftState shift, int x, int y);
    void SetHighlighted(fw::Label* link, bool& flag, bool highlighted);

    const uint8_t* distributor_;
    std::string webLink_;
    std::string mailLink_;
    bool webHighlighted_ = false;
    bool mailHighlighted_ = false;
    fw::Color hoverColor_ = fw::clRed;
    fw::Color normalColor_ = fw::clBlack;
};

class TfrmMain;
// The Help menu's About command: the box with the version text (1921) and the main window's distributor
// record, shown modally.
void RunAboutDialog(TfrmMain& mainWindow);

} // namespace kx::app
