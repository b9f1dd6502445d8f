/*
 * Builds the About box and sizes it to its texts. The constructor places the controls; FormCreate
 * fills them from the distributor record and settles by visibility which rows appear;
 * ArrangeControls reads that visibility back to stack the rows, size the group and the window, and
 * put the button below. SetVersionInfo changes the heading and lays everything out again. The
 * record is kept as a pointer, not copied, so it must outlive the dialog. A click on the mail or
 * web label goes through LinkMouseUp to OpenLink.
 */
#include "app/dialogs/dlgAbout.h"

#include "app/binding/LibraryRecords.h"
#include "app/main/frmMain.h"
#include "app/shared/AppGlobals.h"
#include "app/shared/DistributorInfo.h"
#include "framework/ControlPlacement.h"
#include "framework/Format.h"
#include "framework/GlyphButton.h"
#include "framework/GroupBox.h"
#include "framework/Label.h"
#include "framework/Url.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <sys/utsname.h>

namespace kx::app {

namespace {

// The program's own copyright line ("\xA9" is the copyright sign in the program's code page).
constexpr char kCopyright[] = "Copyright \xA9 2026 Plexanova";

constexpr int kMargin = 12;
constexpr int kRowHeight = 18;
constexpr int kGroupTop = 58;
// Measured from the top of the group box. A running top still at this value also means that no row
// has been placed.
constexpr int kFirstRow = 20;
constexpr int kMinClientWidth = 380;
// A distributor text can be 127 characters long; the box grows for it up to this width, then cuts it.
constexpr int kMaxClientWidth = 960;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

// The name of the operating system the program runs on, as the system itself gives it ("Linux").
std::string SystemName() {
    utsname system{};
    // A failed call and an empty name both give "Linux", so the caption always has a name to show.
    if (::uname(&system) != 0 || system.sysname[0] == '\0') {
        return "Linux";
    }
    return system.sysname;
}

// The record must not be null here; FormCreate returns before its first call when there is none.
std::string DistributorText(const uint8_t* record, size_t offset) {
    return RecordText(record, offset, kDistributorTextCapacity);
}

// A label showing a text of the distributor's: an "&" in it is shown as it is.
fw::Label* PlaceTextLabel(fw::Form* form, fw::WinControl* parent, const char* name, int left, int top) {
    fw::Label* label = fw::PlaceLabel(form, parent, name, "", left, top);
    label->SetShowAccelChar(false);
    return label;
}

// A hidden control counts as 0, so it never widens the box.
int RightOf(const fw::Control* control) {
    return control->Visible() ? control->Left() + control->Width() : 0;
}

// Takes blanks and tabs off both ends and leaves inner ones. A text of nothing else becomes empty,
// which hides its row in FormCreate and makes OpenLink refuse it.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

TdlgAbout::TdlgAbout(fw::Component* owner, const uint8_t* distributorRecord)
    : fw::Form(owner), distributor_(distributorRecord) {
    BeginLoading();
    SetName("dlgAbout");
    SetCaption("About");
    SetBorderStyle(fw::FormBorderStyle::bsDialog);
    SetPosition(fw::FormPosition::poScreenCenter);

    lblVersionInfo = PlaceTextLabel(this, this, "lblVersionInfo", kMargin, 12);
    lblVersionInfo->GetFont().SetStyle(fw::fsBold);
    lblCopyright = PlaceTextLabel(this, this, "lblCopyright", kMargin, 32);
    lblCopyright->SetCaption(kCopyright);

    GroupBox2 = fw::PlaceControl<fw::GroupBox>(this, this, "GroupBox2", 8, kGroupTop, kMinClientWidth - 16, 120);
    lblCompanyInfo = PlaceTextLabel(this, GroupBox2, "lblCompanyInfo", kMargin, kFirstRow);
    // Shares its place with lblCompanyInfo: FormCreate shows one of the two, depending on the
    // record's flags.
    lblDistributedBy = PlaceTextLabel(this, GroupBox2, "lblDistributedBy", kMargin, kFirstRow);
    lblDistributedBy->SetCaption("Distributed by ");
    lblAddress = PlaceTextLabel(this, GroupBox2, "lblAddress", kMargin, kFirstRow + kRowHeight);
    // The zero positions from here on are provisional; ArrangeControls computes the real ones once
    // the texts are known.
    lblPhone = fw::PlaceLabel(this, GroupBox2, "lblPhone", "Telephone:", kMargin, 0);
    lblPhoneNum = PlaceTextLabel(this, GroupBox2, "lblPhoneNum", 0, 0);
    lblFax = fw::PlaceLabel(this, GroupBox2, "lblFax", "Fax:", kMargin, 0);
    lblFaxNum = PlaceTextLabel(this, GroupBox2, "lblFaxNum", 0, 0);
    lblEMail = fw::PlaceLabel(this, GroupBox2, "lblEMail", "E-Mail:", kMargin, 0);
    lblInternet = fw::PlaceLabel(this, GroupBox2, "lblInternet", "Internet:", kMargin, 0);
    stMailTo = PlaceTextLabel(this, GroupBox2, "stMailTo", 0, 0);
    stWebLink = PlaceTextLabel(this, GroupBox2, "stWebLink", 0, 0);
    for (fw::Label* link : {stMailTo, stWebLink}) {
        link->GetFont().SetStyle(fw::fsUnderline);
        link->SetCursor(fw::crHandPoint);
    }

    btnOK = fw::PlaceControl<fw::GlyphButton>(this, this, "btnOK", 0, 0, kButtonWidth, kButtonHeight);
    btnOK->SetCaption("OK");
    // As both the default and the cancel button, OK answers Enter and Escape alike.
    btnOK->SetDefault(true);
    btnOK->SetCancel(true);
    btnOK->SetModalResult(fw::mrOk);

    stMailTo->OnMouseMove = [this](fw::Object* s, fw::ShiftState sh, int x, int y) { stMailToMouseMove(s, sh, x, y); };
    stWebLink->OnMouseMove = [this](fw::Object* s, fw::ShiftState sh, int x, int y) {
        stWebLinkMouseMove(s, sh, x, y);
    };
    // The links change colour on mouse moves alone, so the surfaces around them need a handler
    // that takes the highlight off again.
    const fw::MouseMoveEvent formMove = [this](fw::Object* s, fw::ShiftState sh, int x, int y) {
        FormMouseMove(s, sh, x, y);
    };
    OnMouseMove = formMove;
    GroupBox2->OnMouseMove = formMove;
    lblCompanyInfo->OnMouseMove = formMove;
    const fw::MouseEvent linkUp = [this](fw::Object* s, fw::MouseButton b, fw::ShiftState sh, int x, int y) {
        LinkMouseUp(s, b, sh, x, y);
    };
    stMailTo->OnMouseUp = linkUp;
    stWebLink->OnMouseUp = linkUp;
    // The handler is set and all controls are placed before DoCreate, because FormCreate works on
    // those labels.
    OnCreate = [this](fw::Object* sender) { FormCreate(sender); };
    EndLoading();
    DoCreate();
}

TdlgAbout::~TdlgAbout() {
    // Called in this destructor's body, while the members of this class still exist.
    DoDestroy();
}

void TdlgAbout::FormCreate(fw::Object*) {
    hoverColor_ = fw::clRed;
    normalColor_ = fw::clBlack;
    stMailTo->GetFont().SetColor(normalColor_);
    stWebLink->GetFont().SetColor(normalColor_);

    // The caption names the system the program runs on.
    SetCaption(fw::Format(LoadResourceString(1922), {SystemName()}));
    if (distributor_ == nullptr) {
        // Nothing to tell about a distributor.
        GroupBox2->SetVisible(false);
        ArrangeControls();
        return;
    }

    const std::string web = Trimmed(DistributorText(distributor_, kDistributorWebOffset));
    const bool hasWeb = !web.empty();
    if (hasWeb) {
        stWebLink->SetCaption(web);
        // The file may give the address without its scheme ("www.example.org"): it is a web page's.
        webLink_ = web.find("://") == std::string::npos ? "http://" + web : web;
    }
    lblInternet->SetVisible(hasWeb);
    stWebLink->SetVisible(hasWeb);

    const std::string mail = Trimmed(DistributorText(distributor_, kDistributorEmailOffset));
    const bool hasMail = !mail.empty();
    if (hasMail) {
        stMailTo->SetCaption(mail);
        mailLink_ = "mailto:" + mail;
    }
    lblEMail->SetVisible(hasMail);
    stMailTo->SetVisible(hasMail);

    // One flag chooses between the distributor's name alone and the full block with address,
    // telephone and fax. The mail and web rows above appear in either case.
    const uint8_t flags = distributor_[kDistributorFlagsOffset];
    const bool companyOnly = (flags & kDistributorCompanyOnly) != 0;
    const std::string name = DistributorText(distributor_, kDistributorNameOffset);
    const std::string telephone = DistributorText(distributor_, kDistributorTelephoneOffset);
    const std::string fax = DistributorText(distributor_, kDistributorFaxOffset);
    if (companyOnly) {
        // Without a name the caption stays empty, and ArrangeControls then leaves the row out.
        if (!name.empty()) {
            lblCompanyInfo->SetCaption(name);
        }
    } else {
        // Appends to the "Distributed by " set in the constructor, so running this method twice
        // would add the name twice.
        lblDistributedBy->SetCaption(lblDistributedBy->Caption() + name);
        lblAddress->SetCaption(DistributorText(distributor_, kDistributorAddressOffset));
        lblPhoneNum->SetCaption(telephone);
        lblFaxNum->SetCaption(fax);
    }

    lblCompanyInfo->SetVisible(companyOnly);
    for (fw::Label* label : {lblDistributedBy, lblAddress, lblPhoneNum, lblFaxNum}) {
        label->SetVisible(!companyOnly);
    }
    // The visibility of these two captions decides whether their whole rows are shown, so a
    // missing number takes up no space.
    lblPhone->SetVisible(!companyOnly && !telephone.empty());
    lblFax->SetVisible(!companyOnly && !fax.empty());
    ArrangeControls();
}

void TdlgAbout::SetVersionInfo(const std::string& text) {
    lblVersionInfo->SetCaption(text);
    // The heading's width has a part in the width of the box, so new text needs a new layout.
    ArrangeControls();
}

void TdlgAbout::ArrangeControls() {
    // Rows of a caption and its value: the values line up after the widest caption.
    int valueLeft = 0;
    // Hidden captions are measured too, so the value column does not depend on which rows are
    // shown. With a widest caption of 60 the values start at 60 + 12 + 8 = 80.
    for (const fw::Label* caption : {lblPhone, lblFax, lblEMail, lblInternet}) {
        valueLeft = std::max(valueLeft, caption->Width());
    }
    valueLeft += kMargin + 8;

    // A row without a caption puts its value at the left margin instead of in the value column.
    struct Row {
        fw::Label* caption;
        fw::Label* value;
        bool shown;
    };
    int top = kFirstRow;
    int contentRight = 0;
    // Sections of rows, with a little space between sections that show something.
    const auto placeSection = [&](std::initializer_list<Row> rows) {
        // A section with nothing to show adds neither rows nor a gap.
        if (std::none_of(rows.begin(), rows.end(), [](const Row& row) { return row.shown; })) {
            return;
        }
        // For a company name with mail and web, the name stands at 20, the gap moves the next top
        // from 38 to 46, and the links stand at 46 and 64.
        if (top > kFirstRow) {
            top += 8;
        }
        for (const Row& row : rows) {
            if (!row.shown) {
                continue;
            }
            if (row.caption) {
                row.caption->SetBounds(kMargin, top, row.caption->Width(), row.caption->Height());
                contentRight = std::max(contentRight, RightOf(row.caption));
            }
            row.value->SetBounds(row.caption ? valueLeft : kMargin, top, row.value->Width(), row.value->Height());
            contentRight = std::max(contentRight, RightOf(row.value));
            top += kRowHeight;
        }
    };
    const bool companyOnly = lblCompanyInfo->Visible();
    placeSection({{nullptr, lblCompanyInfo, companyOnly && !lblCompanyInfo->Caption().empty()}});
    placeSection({{nullptr, lblDistributedBy, lblDistributedBy->Visible()},
                  {nullptr, lblAddress, lblAddress->Visible() && !lblAddress->Caption().empty()}});
    placeSection({{lblPhone, lblPhoneNum, lblPhone->Visible()}, {lblFax, lblFaxNum, lblFax->Visible()}});
    placeSection({{lblEMail, stMailTo, lblEMail->Visible()}, {lblInternet, stWebLink, lblInternet->Visible()}});

    const int headRight = std::max(RightOf(lblVersionInfo), RightOf(lblCopyright));
    // Positions inside the group are relative to it, so they need the 16 pixels by which the
    // window is wider. A content edge at 500 gives 500 + 12 + 16 = 528; the clamp keeps the result
    // from 380 to 960.
    const int clientWidth =
        std::clamp(std::max(headRight + kMargin, contentRight + kMargin + 16), kMinClientWidth, kMaxClientWidth);
    const int groupWidth = clientWidth - 16;

    // Without a group the button moves up: the bottom is 50, the button stands at 62 and the
    // client area is 99 high.
    int bottom = kGroupTop - 8;
    // Both tests are needed. Without a record FormCreate leaves the labels' visibility as it was,
    // so rows may have been counted although there is nothing to show. The null test also covers
    // the read of the flags byte below.
    const bool groupShown = distributor_ != nullptr && top > kFirstRow;
    GroupBox2->SetVisible(groupShown);
    if (groupShown) {
        GroupBox2->SetBounds(8, kGroupTop, groupWidth, top + 10);
        // Past the widest box a text shows as much of itself as fits.
        for (fw::Label* label :
             {lblCompanyInfo, lblDistributedBy, lblAddress, lblPhoneNum, lblFaxNum, stMailTo, stWebLink}) {
            const int room = GroupBox2->ClientWidth() - kMargin - label->Left();
            if (label->Width() > room) {
                label->SetBounds(label->Left(), label->Top(), std::max(room, 0), label->Height());
            }
        }
        bottom = GroupBox2->Top() + GroupBox2->Height();
        if (companyOnly) {
            // The name's place within the group as the file's flags align it.
            const int room = groupWidth - 2 * kMargin;
            // In a group 364 wide the room is 340. A name 100 wide starts at 12 when left aligned,
            // at 132 when centred and at 252 when right aligned. A name that fills the room does
            // not move.
            const int width = std::min(lblCompanyInfo->Width(), room);
            int left = kMargin;
            switch (DistributorNameAlignmentOf(distributor_[kDistributorFlagsOffset])) {
            case DistributorNameAlignment::kCentre:
                left += (room - width) / 2;
                break;
            case DistributorNameAlignment::kRight:
                left += room - width;
                break;
            case DistributorNameAlignment::kLeft:
                break;
            }
            lblCompanyInfo->SetBounds(left, lblCompanyInfo->Top(), lblCompanyInfo->Width(), lblCompanyInfo->Height());
        }
    }

    for (fw::Label* label : {lblVersionInfo, lblCopyright}) {
        const int room = clientWidth - kMargin - label->Left();
        if (label->Width() > room) {
            label->SetBounds(label->Left(), label->Top(), std::max(room, 0), label->Height());
        }
    }

    const int buttonTop = bottom + 12;
    btnOK->SetBounds((clientWidth - kButtonWidth) / 2, buttonTop, kButtonWidth, kButtonHeight);
    const int clientHeight = buttonTop + kButtonHeight + 12;
    // SetBounds takes the outer size, so the border is added on both sides of the computed client
    // area.
    const int border = BorderThickness();
    SetBounds(Left(), Top(), clientWidth + 2 * border, clientHeight + 2 * border);
}

void TdlgAbout::SetHighlighted(fw::Label* link, bool& flag, bool highlighted) {
    // Mouse moves arrive in quick succession; the colour is set only when the state really
    // changes. The flag is the caller's own member for that link, updated through the reference.
    if (flag == highlighted) {
        return;
    }
    flag = highlighted;
    link->GetFont().SetColor(highlighted ? hoverColor_ : normalColor_);
}

void TdlgAbout::stMailToMouseMove(fw::Object*, fw::ShiftState, int, int) {
    // The other link is cleared first, as the pointer can pass from one straight to the other
    // without crossing the form.
    SetHighlighted(stWebLink, webHighlighted_, false);
    SetHighlighted(stMailTo, mailHighlighted_, true);
}

void TdlgAbout::stWebLinkMouseMove(fw::Object*, fw::ShiftState, int, int) {
    SetHighlighted(stMailTo, mailHighlighted_, false);
    SetHighlighted(stWebLink, webHighlighted_, true);
}

void TdlgAbout::FormMouseMove(fw::Object*, fw::ShiftState, int, int) {
    SetHighlighted(stMailTo, mailHighlighted_, false);
    SetHighlighted(stWebLink, webHighlighted_, false);
}

void TdlgAbout::LinkMouseUp(fw::Object* sender, fw::MouseButton, fw::ShiftState, int, int) {
    // Both links share this handler, so the sender tells them apart. The mouse button is not
    // looked at: releasing any of them opens the link.
    const std::string& link = sender == stWebLink ? webLink_ : mailLink_;
    if (!link.empty()) {
        OpenLink(link);
    }
}

// Answers false for a link it refuses, otherwise what OpenUrl answers. Only http, https and mailto
// are passed on.
bool TdlgAbout::OpenLink(const std::string& link) {
    const std::string url = Trimmed(link);
    if (url.empty()) {
        return false;
    }
    // A control character anywhere in the address, such as a line break, refuses the whole link;
    // nothing is stripped out of it.
    for (const char c : url) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7F) {
            return false;
        }
    }
    const size_t colon = url.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string rest = url.substr(colon + 1);
    if (scheme == "http" || scheme == "https") {
        // A web address names its host: "http://" and at least one character.
        if (rest.size() < 3 || rest.compare(0, 2, "//") != 0) {
            return false;
        }
    } else if (scheme == "mailto") {
        if (rest.empty()) {
            return false;
        }
    } else {
        return false;
    }
    // The URL goes to the desktop's opener as one argument, never through a command line.
    return fw::OpenUrl(url);
}

void RunAboutDialog(TfrmMain& mainWindow) {
    // FormCreate has already run when this returns, so the version text goes in through
    // SetVersionInfo, which arranges the box again. The pointer frees the dialog after ShowModal
    // returns.
    std::unique_ptr<TdlgAbout> dialog(fw::Create<TdlgAbout>(nullptr, mainWindow.DistributorRecord()));
    const auto& version = mainWindow.ApplicationVersion();
    dialog->SetVersionInfo(fw::Format(LoadResourceString(1921),
                                      {mainWindow.ProductName(), int{version[0]}, int{version[1]}, int{version[2]}}));
    dialog->ShowModal();
}

} // namespace kx::app
