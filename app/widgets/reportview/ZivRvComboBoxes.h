#pragma once

#include "app/widgets/controls/ZivComboBox.h"
#include "app/widgets/reportview/ZivCustomReportView.h"
#include "framework/ImageList.h"

#include <memory>

// Two ready-made combo boxes of the set. The view combo box lists the titles of a report view's views, makes
// the chosen one active and follows the report view's own view changes. The printer combo box lists the
// printers, optionally with a local or network printer icon, and can make the chosen one the current printer.
namespace kx::widgets {

class TZivViewComboBox : public TZivBaseComboBox {
public:
    explicit TZivViewComboBox(fw::Component* owner);
    ~TZivViewComboBox() override;

    TZivCustomReportView* ReportView() const { return reportView_; }
    void SetReportView(TZivCustomReportView* value);
    // Fills the items with the titles of the report view's views and selects the active one.
    void LoadList();
    // The report view's change notice.
    void ChangeNotification(TZivCustomReportView* reportView, TRvChangeEvent event);

protected:
    void SelectionChanged() override;
    void Loaded() override;
    void Notification(fw::Component* component, fw::Operation operation) override;

private:
    TZivCustomReportView* reportView_ = nullptr;
};

class TZivPrinterComboBox : public TZivBaseComboBox {
public:
    explicit TZivPrinterComboBox(fw::Component* owner);
    ~TZivPrinterComboBox() override;

    bool ShowIcons() const { return showIcons_; }
    void SetShowIcons(bool value);
    bool SelectPrinter() const { return selectPrinter_; }
    void SetSelectPrinter(bool value) { selectPrinter_ = value; }
    // The two printer icons (local, network), or null when they could not be loaded.
    fw::ImageList* Icons() const { return icons_.get(); }
    // Fills the items with the printer list and selects the current printer.
    void Populate();

protected:
    void SelectionChanged() override;
    void Loaded() override;
    void DrawItem(int index, const fw::Rect& rect, uint32_t state) override;
    // Items are at least as high as the icons need.
    void MeasureItem(int index, int& height) override;

private:
    // The icons' item height: the base measures its items by the font alone (when loaded and when items
    // change), which would let the icons run into the next item.
    int IconItemHeight() const;
    void KeepIconHeight();

    bool showIcons_ = false;
    bool selectPrinter_ = true;
    std::unique_ptr<fw::ImageList> icons_;
};

} // namespace kx::widgets
