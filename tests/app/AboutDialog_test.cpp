// The About box: its caption naming the system it runs on, the distributor file the build writes beside the
// program and made-up records in each layout (the name alone in each alignment; the contact details with and
// without telephone and fax; links hidden when their texts are empty), the link colours following the real
// mouse, links opened on a release over them, and which links are opened at all. Pictures of each layout go to
// <build>/screenshots/AboutDialog/ for a person to look at.
#include "app/dialogs/dlgAbout.h"
#include "app/shared/AppGlobals.h"
#include "app/shared/DistributorInfo.h"
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Format.h"
#include "framework/GlyphButton.h"
#include "framework/GroupBox.h"
#include "framework/Label.h"
#include "framework/Url.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "platform/ByteOrder.h"

#include <QtTest/QTest>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kx::app {
namespace {

using Record = std::vector<uint8_t>;

// The caption names the system the program runs on (this program runs on Linux only).
const std::string kCaption = "About Morvil Kestralogix for Linux";

// Texts are held as single-byte code page bytes, as the umlauts in kContact show. With flags left
// at 0 the dialog lays out the contact details; the low bit set switches it to the name alone.
struct Details {
    std::string name;
    std::string address;
    std::string telephone;
    std::string fax;
    std::string email;
    std::string web;
    uint8_t flags = 0;
};

// Builds the record in memory as the dialog expects it from the distributor file: a zeroed block
// of fixed size, its own size in front, each text at its offset and the flags byte. Fields left
// empty stay all zeros, so a test sets just what it is about.
Record MakeRecord(const Details& d) {
    Record record(kDistributorRecordSize, 0);
    // The record states its size in its first four bytes, low byte first whatever the machine's
    // own order.
    platform::StoreLE32(record.data(), kDistributorRecordSize);
    const auto put = [&](size_t offset, const std::string& text) {
        // At most one byte less than the field's capacity is copied. Because the block starts
        // zeroed, the byte after the text remains 0 and ends it, even when a longer text is cut.
        std::memcpy(record.data() + offset, text.data(), std::min(text.size(), kDistributorTextCapacity - 1));
    };
    put(kDistributorNameOffset, d.name);
    put(kDistributorAddressOffset, d.address);
    put(kDistributorTelephoneOffset, d.telephone);
    put(kDistributorFaxOffset, d.fax);
    put(kDistributorEmailOffset, d.email);
    put(kDistributorWebOffset, d.web);
    record[kDistributorFlagsOffset] = d.flags;
    return record;
}

// The base for most cases, which copy it and change the field they test. The "&" in the name would
// turn into an underline if the label took it as an accelerator mark, and the umlauts check that
// bytes above 0x7F come through unchanged.
const Details kContact{"Beispiel Messtechnik & S\xF6hne",
                       "Musterweg 1, 8000 Z\xFCrich",
                       "+41 00 000 00 00",
                       "+41 00 000 00 01",
                       "support@example.org",
                       "https://www.example.org/kestralogix",
                       0};

// Leaves the dialog shown. The ASSERT inside returns from this helper alone, so after a failed
// grab the test is marked failed but carries on with its next line.
void SavePicture(TdlgAbout& dialog, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(KX_TEST_BINARY_DIR) / "screenshots" / "AboutDialog";
    std::filesystem::create_directories(folder);
    // The window has to be on screen and its pending messages handled before it can be grabbed.
    // The repaint is followed by a second pass so that drawing it queued is finished too.
    dialog.Show();
    fw::ProcessMessages();
    dialog.Repaint();
    fw::ProcessMessages();
    const auto picture = fw::GrabWindow(dialog.Handle());
    ASSERT_TRUE(picture);
    picture->SaveToFile((folder / (name + ".png")).string());
}

// Every shown control lies inside its parent's client area.
void ExpectInside(TdlgAbout& dialog) {
    // Positions are relative to the parent, so each control is measured against its own parent's
    // client area, be that the form or the group box.
    for (fw::Control* control : std::initializer_list<fw::Control*>{
             dialog.lblVersionInfo, dialog.lblCopyright, dialog.GroupBox2, dialog.lblCompanyInfo,
             dialog.lblDistributedBy, dialog.lblAddress, dialog.lblPhone, dialog.lblPhoneNum, dialog.lblFax,
             dialog.lblFaxNum, dialog.lblEMail, dialog.stMailTo, dialog.lblInternet, dialog.stWebLink, dialog.btnOK}) {
        // Hidden controls may keep any position, so they are passed over. The parent is tested for
        // null before it is asked anything, and a hidden parent hides its children: with GroupBox2
        // hidden, nothing inside it is measured.
        if (!control->Visible() || !control->Parent() || !control->Parent()->Visible()) {
            continue;
        }
        EXPECT_GE(control->Left(), 0) << control->Name();
        EXPECT_GE(control->Top(), 0) << control->Name();
        // Left plus width is the first column after the control, so a control that ends exactly at
        // the parent's edge still counts as inside.
        EXPECT_LE(control->Left() + control->Width(), control->Parent()->ClientWidth()) << control->Name();
        EXPECT_LE(control->Top() + control->Height(), control->Parent()->ClientHeight()) << control->Name();
    }
}

TEST(AboutDialogTest, ShowsTheBuildsDistributorFile) {
    Record record(kDistributorRecordSize, 0);
    // ReadDistributorInfo is handed a bare pointer, so the buffer says how large it is through its
    // own first four bytes. This must be set before the call.
    platform::StoreLE32(record.data(), kDistributorRecordSize);
    ASSERT_TRUE(ReadDistributorInfo(KX_DISTRIBUTOR_FILE, record.data()));
    std::unique_ptr<TdlgAbout> dialog(fw::Create<TdlgAbout>(nullptr, record.data()));
    // String 1921 is a format taking the program name and three numbers: 1, 0 and 3 come out as
    // "Version 1.0 Release 3" in the check below.
    dialog->SetVersionInfo(fw::Format(LoadResourceString(1921), {"Morvil Kestralogix", 1, 0, 3}));

    EXPECT_EQ(dialog->Caption(), kCaption);
    EXPECT_EQ(dialog->lblVersionInfo->Caption(), "Morvil Kestralogix Version 1.0 Release 3");
    EXPECT_EQ(dialog->lblCopyright->Caption(), "Copyright \xA9 2026 Plexanova");
    EXPECT_EQ(dialog->lblDistributedBy->Caption(), "Distributed by Plexanova Instruments");
    EXPECT_EQ(dialog->lblAddress->Caption(), "1 Example Road, Sampleton SP1 2AB, United Kingdom");
    EXPECT_EQ(dialog->lblPhoneNum->Caption(), "+44 1632 960000");
    EXPECT_EQ(dialog->lblFaxNum->Caption(), "+44 1632 960001");
    EXPECT_EQ(dialog->stMailTo->Caption(), "support@example.org");
    EXPECT_EQ(dialog->MailLink(), "mailto:support@example.org");
    EXPECT_EQ(dialog->stWebLink->Caption(), "https://www.example.org/kestralogix");
    EXPECT_EQ(dialog->WebLink(), "https://www.example.org/kestralogix");
    // lblCompanyInfo belongs to the layout with the name alone. It must be hidden here, as the two
    // layouts share the group box.
    EXPECT_FALSE(dialog->lblCompanyInfo->Visible());
    for (fw::Control* shown : std::initializer_list<fw::Control*>{
             dialog->lblDistributedBy, dialog->lblAddress, dialog->lblPhone, dialog->lblPhoneNum, dialog->lblFax,
             dialog->lblFaxNum, dialog->lblEMail, dialog->stMailTo, dialog->lblInternet, dialog->stWebLink}) {
        EXPECT_TRUE(shown->Visible()) << shown->Name();
    }
    // No mouse has moved over the box yet, so both links start unlit and in black.
    EXPECT_FALSE(dialog->MailHighlighted());
    EXPECT_FALSE(dialog->WebHighlighted());
    EXPECT_EQ(dialog->stWebLink->GetFont().GetColor(), fw::clBlack);
    // Style() is a set of bits; masking lets the check pass whatever other styles are set beside
    // the underline.
    EXPECT_TRUE(dialog->stWebLink->GetFont().Style() & fw::fsUnderline);
    EXPECT_EQ(dialog->stWebLink->GetCursor(), fw::crHandPoint);
    // The values line up in one column, each on its caption's row.
    EXPECT_EQ(dialog->lblPhoneNum->Left(), dialog->stWebLink->Left());
    EXPECT_EQ(dialog->lblPhoneNum->Top(), dialog->lblPhone->Top());
    EXPECT_EQ(dialog->stWebLink->Top(), dialog->lblInternet->Top());
    ExpectInside(*dialog);

    // OK ends the box.
    bool shown = false;
    // The handler is called with the form during ShowModal, so the test can click OK itself
    // instead of waiting for a person. The click is what gives ShowModal its mrOk result.
    fw::SetModalFormHandlerForTests([&](fw::Form& form) {
        shown = true;
        SavePicture(*dialog, "distributor-file");
        static_cast<TdlgAbout&>(form).btnOK->PerformClick();
    });
    EXPECT_EQ(dialog->ShowModal(), fw::mrOk);
    // The handler holds references to this test's local variables, so it is removed before they go
    // out of scope; a later test's modal form would otherwise call into dead ones.
    fw::SetModalFormHandlerForTests(nullptr);
    EXPECT_TRUE(shown);
}

TEST(AboutDialogTest, TheNameAloneIsPlacedAsTheFlagsAlignIt) {
    struct Case {
        uint8_t flags;
        DistributorNameAlignment alignment;
        const char* picture;
    };
    // The low bit asks for the name alone and the two bits above it give the alignment. For
    // example 0x05 is binary 101: name alone, alignment 2, right. 0x07 gives alignment 3, which is
    // placed on the left like 0.
    const Case cases[] = {
        {0x01, DistributorNameAlignment::kLeft, "company-left"},
        {0x03, DistributorNameAlignment::kCentre, "company-centred"},
        {0x05, DistributorNameAlignment::kRight, "company-right"},
        {0x07, DistributorNameAlignment::kLeft, "company-flags-3-left"},
    };
    for (const Case& c : cases) {
        // The address, telephone and fax texts stay filled in, so the labels checked below are
        // hidden because of the flag and not because they have nothing to show.
        Details details = kContact;
        details.flags = c.flags;
        details.name = "Plexanova Instruments";
        const Record record = MakeRecord(details);
        std::unique_ptr<TdlgAbout> dialog(fw::Create<TdlgAbout>(nullptr, record.data()));
        dialog->SetVersionInfo("Morvil Kestralogix Version 1.0 Release 3");
        fw::Label* name = dialog->lblCompanyInfo;
        EXPECT_TRUE(name->Visible());
        EXPECT_EQ(name->Caption(), "Plexanova Instruments");
        for (fw::Control* hidden :
             std::initializer_list<fw::Control*>{dialog->lblDistributedBy, dialog->lblAddress, dialog->lblPhone,
                                                 dialog->lblPhoneNum, dialog->lblFax, dialog->lblFaxNum}) {
            EXPECT_FALSE(hidden->Visible()) << hidden->Name() << " flags " << int{c.flags};
        }
        EXPECT_TRUE(dialog->stMailTo->Visible());
        EXPECT_TRUE(dialog->stWebLink->Visible());
        const int inner = dialog->GroupBox2->ClientWidth();
        // The space on either side of the label tells where it stands. This works only while the
        // label is as wide as its text; one stretched across the box would have equal gaps, which
        // the strict comparisons below reject.
        const int leftGap = name->Left();
        const int rightGap = inner - (name->Left() + name->Width());
        switch (c.alignment) {
        case DistributorNameAlignment::kLeft:
            // The left margin is the one the e-mail caption below uses, so the name lines up with
            // the link rows.
            EXPECT_EQ(leftGap, dialog->lblEMail->Left()) << int{c.flags};
            EXPECT_GT(rightGap, leftGap);
            break;
        case DistributorNameAlignment::kCentre:
            // An odd number of spare pixels cannot be halved: 101 of them leave 50 on one side and
            // 51 on the other, hence the tolerance of 1.
            EXPECT_NEAR(leftGap, rightGap, 1) << int{c.flags};
            break;
        case DistributorNameAlignment::kRight:
            // Right alignment mirrors the left one, keeping the same margin at the other edge.
            EXPECT_EQ(rightGap, dialog->lblEMail->Left()) << int{c.flags};
            EXPECT_GT(leftGap, rightGap);
            break;
        }
        ExpectInside(*dialog);
        SavePicture(*dialog, c.picture);
    }
}

// An empty number hides its caption and closes up its row, while the label for the number itself
// stays visible with no text. The layout is checked through the position of the e-mail row, which
// comes after the numbers.
TEST(AboutDialogTest, TelephoneAndFaxCaptionsShowOnlyWithTheirNumbers) {
    struct Case {
        const char* telephone;
        const char* fax;
        const char* picture;
    };
    const Case cases[] = {
        {"+41 00 000 00 00", "+41 00 000 00 01", "contact-full"},
        {"+41 00 000 00 00", "", "contact-no-fax"},
        {"", "+41 00 000 00 01", "contact-no-telephone"},
        {"", "", "contact-no-numbers"},
    };
    for (const Case& c : cases) {
        Details details = kContact;
        details.telephone = c.telephone;
        details.fax = c.fax;
        const Record record = MakeRecord(details);
        std::unique_ptr<TdlgAbout> dialog(fw::Create<TdlgAbout>(nullptr, record.data()));
        dialog->SetVersionInfo("Morvil Kestralogix Version 1.0 Release 3");
        EXPECT_FALSE(dialog->lblCompanyInfo->Visible());
        EXPECT_TRUE(dialog->lblDistributedBy->Visible());
        EXPECT_EQ(dialog->lblDistributedBy->Caption(), "Distributed by " + kContact.name);
        EXPECT_FALSE(dialog->lblDistributedBy->ShowAccelChar()) << "an \"&\" in a name is shown as it is";
        EXPECT_EQ(dialog->lblAddress->Caption(), kContact.address);
        // These two stay visible in all four cases, so whether a number is there has to be read
        // from the caption label's visibility or from the text.
        EXPECT_TRUE(dialog->lblPhoneNum->Visible());
        EXPECT_TRUE(dialog->lblFaxNum->Visible());
        EXPECT_EQ(dialog->lblPhoneNum->Caption(), c.telephone);
        EXPECT_EQ(dialog->lblFaxNum->Caption(), c.fax);
        EXPECT_EQ(dialog->lblPhone->Visible(), *c.telephone != '\0') << c.picture;
        EXPECT_EQ(dialog->lblFax->Visible(), *c.fax != '\0') << c.picture;
        // No gap is left where a row is hidden.
        const int numberRows = int{dialog->lblPhone->Visible()} + int{dialog->lblFax->Visible()};
        // The height of a row is taken from the dialog's first two rows, so the expected positions
        // hold for whatever font the system supplies.
        const int rowHeight = dialog->lblAddress->Top() - dialog->lblDistributedBy->Top();
        const int sectionGap = 8;
        // The numbers bring a gap of their own that goes away with them. With rows of 16 pixels,
        // the e-mail row lies 16 + 8 + 32 + 8 = 64 below the address for two numbers, 48 for one
        // and 16 + 8 = 24 for none.
        EXPECT_EQ(dialog->lblEMail->Top(), dialog->lblAddress->Top() + rowHeight +
                                               (numberRows > 0 ? sectionGap + numberRows * rowHeight : 0) + sectionGap)
            << c.picture;
        // With a single number there is no second row to compare, as the hidden caption's position
        // means nothing.
        if (numberRows == 2) {
            EXPECT_EQ(dialog->lblFax->Top(), dialog->lblPhone->Top() + rowHeight);
        }
        ExpectInside(*dialog);
        SavePicture(*dialog, c.picture);
    }
}

// Each link depends on its own text: caption and link are shown or hidden together, and one link's
// absence leaves the other alone.
TEST(AboutDialogTest, LinksAreHiddenWhenTheirTextsAreEmpty) {
    struct Case {
        const char* email;
        const char* web;
        const char* mailLink;
        const char* webLink;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"info@example.org", "", "mailto:info@example.org", ""},
        // A web address without its scheme is a web page's.
        {"", "www.example.org", "", "http://www.example.org"},
    };
    for (const Case& c : cases) {
        Details details = kContact;
        details.email = c.email;
        details.web = c.web;
        const Record record = MakeRecord(details);
        std::unique_ptr<TdlgAbout> dialog(fw::Create<TdlgAbout>(nullptr, record.data()));
        EXPECT_EQ(dialog->lblEMail->Visible(), *c.email != '\0') << c.email;
        EXPECT_EQ(dialog->stMailTo->Visible(), *c.email != '\0') << c.email;
        EXPECT_EQ(dialog->lblInternet->Visible(), *c.web != '\0') << c.web;
        EXPECT_EQ(dialog->stWebLink->Visible(), *c.web != '\0') << c.web;
        // An empty text gives an empty link and not a bare "mailto:", so an empty MailLink() means
        // there is nothing to open.
        EXPECT_EQ(dialog->MailLink(), c.mailLink);
        EXPECT_EQ(dialog->WebLink(), c.webLink);
        EXPECT_EQ(dialog->stWebLink->Caption(), c.web);
        ExpectInside(*dialog);
    }
    // Nothing at all in the record: only the version and copyright.
    const Record empty = MakeRecord({});
    std::unique_ptr<TdlgAbout> dialog(fw::Create<TdlgAbout>(nullptr, empty.data()));
    EXPECT_FALSE(dialog->lblPhone->Visible());
    EXPECT_FALSE(dialog->stMailTo->Visible());
    SavePicture(*dialog, "empty-record");
}

// The box grows with its longest text but within limits: a client width above 380 and at most 960.
// The caption must still hold the full text at both lengths, and the label has to stay inside its
// parent.
TEST(AboutDialogTest, LongTextsWidenTheBoxAndStayInsideIt) {
    struct Case {
        size_t length;
        const char* picture;
    };
    for (const Case c : {Case{60, "long-address"}, Case{127, "longest-address"}}) {
        Details details = kContact;
        // "W" is among the widest letters in a proportional font, so the text takes about as much
        // room as that many characters can.
        details.address = std::string(c.length, 'W');
        const Record record = MakeRecord(details);
        std::unique_ptr<TdlgAbout> dialog(fw::Create<TdlgAbout>(nullptr, record.data()));
        dialog->SetVersionInfo("Morvil Kestralogix Version 1.0 Release 3");
        EXPECT_EQ(dialog->lblAddress->Caption(), details.address);
        EXPECT_GT(dialog->ClientWidth(), 380) << c.length;
        EXPECT_LE(dialog->ClientWidth(), 960) << c.length;
        ExpectInside(*dialog);
        SavePicture(*dialog, c.picture);
    }
}

// A null record is allowed and differs from an empty one: the whole group box is hidden and both
// links are empty. What remains is the part that does not come from a distributor.
TEST(AboutDialogTest, WithoutARecordOnlyTheProgramIsShown) {
    std::unique_ptr<TdlgAbout> dialog(fw::Create<TdlgAbout>(nullptr, nullptr));
    dialog->SetVersionInfo("Morvil Kestralogix Version 1.0 Release 3");
    EXPECT_EQ(dialog->Caption(), kCaption);
    EXPECT_FALSE(dialog->GroupBox2->Visible());
    EXPECT_TRUE(dialog->WebLink().empty());
    EXPECT_TRUE(dialog->MailLink().empty());
    ExpectInside(*dialog);
    SavePicture(*dialog, "no-record");
}

// Handlers for the schemes a link may name, and for ones it must never reach.
class RecordedUrls {
public:
    // Setting a handler returns the one it replaces, which is kept beside its scheme. The new
    // handlers point to this object, so it must stay where it is and outlive anything that may
    // open a link.
    RecordedUrls() {
        for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "ftp"}) {
            previous_.emplace_back(
                scheme, fw::SetUrlHandlerForTests(scheme, [this](const std::string& url) { opened.push_back(url); }));
        }
    }
    // Puts each scheme's earlier handler back, so the next test does not write into an object that
    // is gone.
    ~RecordedUrls() {
        for (auto& [scheme, handler] : previous_) {
            fw::SetUrlHandlerForTests(scheme, handler);
        }
    }
    std::vector<std::string> opened;

private:
    std::vector<std::pair<std::string, fw::UrlHandler>> previous_;
};

TEST(AboutDialogTest, OpenLinkTakesOnlyWebAndMailAddresses) {
    RecordedUrls urls;
    struct Case {
        const char* link;
        const char* opened; // null: refused
    };
    // The third case shows that the scheme is matched in any letter case and reaches the handler
    // in small letters.
    const Case cases[] = {
        {"http://www.example.org", "http://www.example.org"},
        {"https://www.example.org/kestralogix", "https://www.example.org/kestralogix"},
        {"HTTPS://www.example.org/", "https://www.example.org/"},
        {"mailto:support@example.org", "mailto:support@example.org"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"ftp://ftp.example.org", nullptr},
        {"xdg-open /etc/passwd; rm -rf ~", nullptr},
        {"$(touch /tmp/kx-about-owned)", nullptr},
        {"www.example.org", nullptr},
        {"", nullptr},
        {"http:", nullptr},
        {"https:/www.example.org", nullptr},
        {"mailto:", nullptr},
        {"http://www.example.org\n/bin/sh", nullptr},
    };
    for (const Case& c : cases) {
        // The list gathers links over the whole loop, so it is emptied for each case to be
        // compared on its own.
        urls.opened.clear();
        const bool opened = TdlgAbout::OpenLink(c.link);
        // Messages are handled before the list is read, so an opening that was only queued is seen
        // as well. Without this a refused link could look unopened merely because its turn had not
        // come.
        fw::ProcessMessages();
        EXPECT_EQ(opened, c.opened != nullptr) << c.link;
        if (c.opened) {
            EXPECT_EQ(urls.opened, std::vector<std::string>{c.opened}) << c.link;
        } else {
            EXPECT_TRUE(urls.opened.empty()) << c.link;
        }
    }
}

TEST(AboutDialogTest, LinksFollowTheMouseAndOpenOnRelease) {
    // Declared before the dialog and so destroyed after it: the handlers are still in place for as
    // long as the dialog lives.
    RecordedUrls urls;
    const Record record = MakeRecord(kContact);
    std::unique_ptr<TdlgAbout> dialog(fw::Create<TdlgAbout>(nullptr, record.data()));
    // The dialog is shown and its messages handled first, so that the widgets exist in their final
    // places when the mouse events are sent.
    dialog->Show();
    fw::ProcessMessages();
    // The events go to the group box's own widget, because the link labels lie in it and their
    // positions are counted from its corner.
    QWidget* group = fw::qt::PeerOf(dialog->GroupBox2->Handle());
    QWidget* form = fw::qt::PeerOf(dialog->Handle());
    ASSERT_NE(group, nullptr);
    const auto centreOf = [](const fw::Control* control) {
        return QPoint(control->Left() + control->Width() / 2, control->Top() + control->Height() / 2);
    };
    const auto colours = [&] {
        return std::make_pair(dialog->stMailTo->GetFont().GetColor(), dialog->stWebLink->GetFont().GetColor());
    };

    // Entering a link turns it red and leaves the other one black.
    QTest::mouseMove(group, centreOf(dialog->stMailTo));
    EXPECT_TRUE(dialog->MailHighlighted());
    EXPECT_FALSE(dialog->WebHighlighted());
    EXPECT_EQ(colours(), std::make_pair(fw::clRed, fw::clBlack));

    // Going straight from one link to the other must also put out the first, with no empty space
    // crossed in between.
    QTest::mouseMove(group, centreOf(dialog->stWebLink));
    EXPECT_FALSE(dialog->MailHighlighted());
    EXPECT_TRUE(dialog->WebHighlighted());
    EXPECT_EQ(colours(), std::make_pair(fw::clBlack, fw::clRed));

    // A point 4 pixels from the right edge and 12 down lies on the group box itself, beside the
    // links.
    QTest::mouseMove(group, QPoint(dialog->GroupBox2->ClientWidth() - 4, 12));
    EXPECT_FALSE(dialog->WebHighlighted());
    EXPECT_EQ(colours(), std::make_pair(fw::clBlack, fw::clBlack));

    QTest::mouseMove(group, centreOf(dialog->stWebLink));
    EXPECT_TRUE(dialog->WebHighlighted());
    // Here the mouse leaves the group box altogether and the move reaches the form instead, near
    // its lower left corner. The link has to go dark in this case too, though the group box sees
    // no further move.
    QTest::mouseMove(form, QPoint(4, dialog->ClientHeight() - 4));
    EXPECT_FALSE(dialog->WebHighlighted());

    // mouseClick sends a press and a release at the same point, so each click should open its link
    // once, in the order clicked.
    QTest::mouseClick(group, Qt::LeftButton, Qt::NoModifier, centreOf(dialog->stWebLink));
    QTest::mouseClick(group, Qt::LeftButton, Qt::NoModifier, centreOf(dialog->stMailTo));
    fw::ProcessMessages();
    EXPECT_EQ(urls.opened,
              (std::vector<std::string>{"https://www.example.org/kestralogix", "mailto:support@example.org"}));
}

} // namespace
} // namespace kx::app
