#include "app/widgets/reportview/ZivRvComboBoxes.h"

#include "app/widgets/base/ZivHelpers.h"
#include "app/widgets/reportview/ZivRvFields.h"
#include "app/widgets/reportview/ZivRvPrinterBitmaps.h"
#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/Messages.h"
#include "framework/Printer.h"

#include <algorithm>
#include <string>

namespace kx::widgets {

namespace {

// The position of the first item whose text is exactly S (case counts), -1 when none is.
int ExactIndexOf(const fw::StringList& items, const std::string& s) {
    for (int i = 0; i < items.Count(); ++i) {
        if (items.Strings(i) == s) {
            return i;
        }
    }
    return -1;
}

// The item that stands for the title S: its place among the regular items, where the box itself keeps the
// chosen item, else its recent copy; -1 when neither is there.
int ChoiceIndexOf(const TZivBaseComboBox& combo, const std::string& s) {
    const fw::StringList& items = combo.Items();
    for (int i = combo.MRUCount(); i < items.Count(); ++i) {
        if (items.Strings(i) == s) {
            return i;
        }
    }
    return ExactIndexOf(items, s);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TZivViewComboBox

TZivViewComboBox::TZivViewComboBox(fw::Component* owner) : TZivBaseComboBox(owner) {
    SetOcbStyle(TZivComboStyle::ocsDropDownList);
}

TZivViewComboBox::~TZivViewComboBox() {
    MarkDestroying();
    // The report view must not call a combo box that is gone.
    SetReportView(nullptr);
}

void TZivViewComboBox::SetReportView(TZivCustomReportView* value) {
    if (value == reportView_) {
        return;
    }
    if (!Loading() && !Destroying()) {
        ClearItems();
    }
    if (reportView_ != nullptr) {
        reportView_->UnRegisterChangeNotification(TRVNotifyEvent::Of<&TZivViewComboBox::ChangeNotification>(this));
        RemoveFreeNotification(reportView_);
    }
    reportView_ = value;
    if (reportView_ != nullptr) {
        FreeNotification(reportView_);
        if (!Loading()) {
            LoadList();
        }
        reportView_->RegisterChangeNotification(TRVNotifyEvent::Of<&TZivViewComboBox::ChangeNotification>(this));
    }
}

void TZivViewComboBox::LoadList() {
    ClearItems();
    if (reportView_ == nullptr) {
        return;
    }
    // Views carry no hidden flag: every view with a title is offered.
    const TZivRvViews& views = reportView_->Views();
    for (int i = 0; i < views.GetCount(); ++i) {
        const std::string& title = views.GetItem(i)->Title();
        if (!title.empty()) {
            AddItem(title, nullptr);
        }
    }
    const std::string& active = reportView_->ActiveViewTitle();
    if (!active.empty()) {
        const int index = ExactIndexOf(Items(), active);
        if (index >= 0) {
            SetItemIndex(index);
        }
    }
}

void TZivViewComboBox::SelectionChanged() {
    TZivBaseComboBox::SelectionChanged();
    if (ItemIndex() >= 0 && reportView_ != nullptr) {
        reportView_->SetActiveViewByTitle(Text());
        // While the list is dropped (Return on it reports the choice before the list closes), the focus stays:
        // taking it away would close the list as cancelled and bring back the view chosen before. The list's
        // closing reports the choice again, and the focus moves then.
        if (!DroppedDown()) {
            reportView_->SetFocus();
        }
    }
}

void TZivViewComboBox::ChangeNotification(TZivCustomReportView* reportView, TRvChangeEvent event) {
    switch (event) {
    case TRvChangeEvent::rvViewCreate: {
        const TZivRvViews& views = reportView->Views();
        for (int i = 0; i < views.GetCount(); ++i) {
            const std::string& title = views.GetItem(i)->Title();
            if (!title.empty() && ExactIndexOf(Items(), title) < 0) {
                AddItem(title, nullptr);
            }
        }
        break;
    }
    case TRvChangeEvent::rvViewDestroy: {
        // Items go one by one, by position: a title may stand twice (as a recent item and among the rest).
        bool removed = false;
        for (int i = Items().Count() - 1; i >= 0; --i) {
            const std::string title = Items().Strings(i);
            if (!reportView->ViewNameByTitle(title).empty()) {
                continue;
            }
            if (i < MRUCount()) {
                fw::StringList& recent = MRUList().Items();
                const int at = ExactIndexOf(recent, title);
                if (at >= 0) {
                    recent.Delete(at);
                }
            }
            Items().Delete(i);
            removed = true;
        }
        if (removed) {
            // The recent part is laid out again, and the chosen item found again by its text (none when it went).
            UpdateMRUList();
        }
        break;
    }
    case TRvChangeEvent::rvViewSelect:
        // Followed also before the window exists, so that a form shown later shows the right title. No active
        // view (or one whose title is not listed) leaves no item chosen.
        SetItemIndex(ChoiceIndexOf(*this, reportView->ActiveViewTitle()));
        break;
    case TRvChangeEvent::rvDestroying:
        SetReportView(nullptr);
        break;
    }
}

void TZivViewComboBox::Loaded() {
    TZivBaseComboBox::Loaded();
    if (reportView_ != nullptr) {
        LoadList();
    }
}

void TZivViewComboBox::Notification(fw::Component* component, fw::Operation operation) {
    TZivBaseComboBox::Notification(component, operation);
    if (operation != fw::Operation::opRemove) {
        return;
    }
    if (component == reportView_ && reportView_ != nullptr) {
        // The report view is going: its list of listeners goes with it.
        SetItemIndex(-1);
        ClearItems();
        reportView_ = nullptr;
    } else if (component == this && reportView_ != nullptr) {
        SetReportView(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------------
// TZivPrinterComboBox

TZivPrinterComboBox::TZivPrinterComboBox(fw::Component* owner) : TZivBaseComboBox(owner) {
    RegisterZivRvPrinterBitmaps();
    const std::unique_ptr<fw::Bitmap> local = LoadBaseBitmap(kZivLocalPrinterBitmapName);
    const std::unique_ptr<fw::Bitmap> network = LoadBaseBitmap(kZivNetworkPrinterBitmapName);
    if (local && network && local->Height() > 0 && network->Height() > 0) {
        SetItemHeight(local->Height() + 4);
        icons_ = std::make_unique<fw::ImageList>(nullptr, local->Width(), local->Height());
        icons_->AddMasked(*local, fw::clWhite);
        icons_->AddMasked(*network, fw::clWhite);
        showIcons_ = true;
    }
}

TZivPrinterComboBox::~TZivPrinterComboBox() = default;

void TZivPrinterComboBox::Loaded() {
    TZivBaseComboBox::Loaded();
    KeepIconHeight();
    if (!Designing()) {
        Populate();
    }
}

void TZivPrinterComboBox::SetShowIcons(bool value) {
    if (value == showIcons_) {
        return;
    }
    showIcons_ = value;
    Invalidate();
}

int TZivPrinterComboBox::IconItemHeight() const {
    return showIcons_ && icons_ ? icons_->Height() + 4 : 0;
}

void TZivPrinterComboBox::KeepIconHeight() {
    if (ItemHeight() < IconItemHeight()) {
        SetItemHeight(IconItemHeight());
    }
}

void TZivPrinterComboBox::MeasureItem(int index, int& height) {
    TZivBaseComboBox::MeasureItem(index, height);
    height = std::max(height, IconItemHeight());
}

void TZivPrinterComboBox::Populate() {
    ClearItems();
    fw::Printer& printer = fw::GetPrinter();
    const fw::StringList& printers = printer.Printers();
    if (printers.Count() == 0) {
        SetItemIndex(-1);
        return;
    }
    AssignItems(printers);
    KeepIconHeight();
    SetListIndex(printer.PrinterIndex());
}

void TZivPrinterComboBox::SelectionChanged() {
    if (selectPrinter_ && ItemIndex() >= 0) {
        fw::Printer& printer = fw::GetPrinter();
        // A name the printer no longer lists (the list was read again meanwhile) leaves the choice alone.
        const int index = ExactIndexOf(printer.Printers(), Text());
        if (index >= 0) {
            printer.SetPrinterIndex(index);
        }
    }
    TZivBaseComboBox::SelectionChanged();
}

void TZivPrinterComboBox::DrawItem(int index, const fw::Rect& rect, uint32_t state) {
    if (index < 0 || index >= Items().Count()) {
        return;
    }
    fw::Canvas& canvas = GetCanvas();
    const std::string text = Items().Strings(index).substr(0, 255);
    const int mruCount = MRUCount();

    fw::Color fill = index < mruCount ? MRUListColor() : GetColor();
    fw::Color textColor = GetFont().GetColor();
    if (state & fw::ODS_SELECTED) {
        fill = fw::clHighlight;
        textColor = fw::clHighlightText;
    }
    canvas.GetBrush().SetStyle(fw::BrushStyle::bsSolid);
    canvas.GetBrush().SetColor(fill);
    canvas.FillRect(rect);

    fw::Rect textRect = rect;
    if (showIcons_ && icons_) {
        // Transparent pixels of the icon show the fill beneath.
        const int icon = text.find("\\\\") != std::string::npos ? 1 : 0;
        icons_->Draw(canvas, rect.Left + 1, rect.Top + 1, icon);
        textRect.Left += icons_->Width() + 5;
    }

    canvas.GetFont().Assign(GetFont());
    canvas.GetFont().SetColor(textColor);
    const int oldMode = canvas.BkMode();
    canvas.SetBkMode(fw::TRANSPARENT);
    canvas.DrawText(text, textRect, fw::DT_SINGLELINE | fw::DT_VCENTER | fw::DT_NOPREFIX);
    canvas.SetBkMode(oldMode);

    // A grey band under the last recent item sets the recent items off from the rest.
    if (mruCount > 0 && index == mruCount - 1 && !(state & fw::ODS_COMBOBOXEDIT)) {
        canvas.GetBrush().SetColor(fw::clGrayText);
        canvas.FillRect(fw::Rect{rect.Left - 1, rect.Bottom - 3, rect.Right + 1, rect.Bottom});
    }
}

} // namespace kx::widgets
