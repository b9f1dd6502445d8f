#pragma once

#include "app/widgets/base/ZivCollection.h"
#include "framework/Font.h"

#include <cstdint>
#include <memory>
#include <string>

// The schema of a report view: fields, views and view fields.
//
// A field is one column of data that every row carries (caption, alignment, default widths, data type,
// whether rows may be sorted on it). A view is a named presentation: which fields show in which order, which
// leading ones group the rows, the default sort, a filter number, header and footer, group counts and
// totals. A view field is one entry of a view: it names a field by its component name and adds its own
// widths and its grouping and totalling flags.
//
// Every class comes twice: an abstract layer the index works with and a concrete layer with what drawing
// and printing need. Fields and views are owned by the report view (their collections' owner); view fields
// are owned by their view.
namespace kx::widgets {

class TZivAbstractReportView;
class TZivAbstractStore;
class TZivAbstractRvView;
class TZivAbstractRvViewFields;
class TZivRVView;
class TZivRvViewFields;

// How a column's text stands in its cell (the same order as the header sections' alignment).
enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// The six value types of a field, in this order.
enum class TZivDRDataType : uint8_t { dtString, dtFloat, dtInteger, dtDateTime, dtBoolean, dtDWord };

// What the report view tells its change listeners.
enum class TRvChangeEvent : uint8_t { rvViewCreate, rvViewDestroy, rvViewSelect, rvDestroying };

// ---------------------------------------------------------------------------------------------------------
// Fields

class TZivAbstractRvField : public TZivCollectible {
public:
    explicit TZivAbstractRvField(fw::Component* owner);
    ~TZivAbstractRvField() override;

    bool CanSort() const { return canSort_; }
    void SetCanSort(bool value) { canSort_ = value; }

    // The report view the field belongs to (its collection's owner), or null.
    TZivAbstractReportView* GetOwnerReport() const;
    // The field's position among the report view's fields, -1 outside one.
    int FieldIndex() const { return GetIndex(); }

    // Raises "Field is in use" when a view field of any view still resolves to this field, unless the
    // report view is being destroyed or is loading its definitions. The collection's Delete and Free ask
    // it first; a plain delete does not (the owner uses that when it goes).
    void CheckNotInUse() const;
    // Frees the field after CheckNotInUse.
    void Free();

    // Copies CanSort and the name.
    void Assign(const fw::Persistent& source) override;
    std::string ClassName() const override { return "TZivAbstractRvField"; }

private:
    bool canSort_ = true;
};

class TZivRvField : public TZivAbstractRvField {
public:
    explicit TZivRvField(fw::Component* owner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value);
    int32_t DefaultPrintWidth() const { return defaultPrintWidth_; }
    void SetDefaultPrintWidth(int32_t value) { defaultPrintWidth_ = value; }
    int32_t DefaultWidth() const { return defaultWidth_; }
    void SetDefaultWidth(int32_t value) { defaultWidth_ = value; }
    TZivDRDataType DataType() const { return dataType_; }
    // Virtual: the data report view's field refuses a change while rows exist.
    virtual void SetDataType(TZivDRDataType value) { dataType_ = value; }

    // Two switches and a text that the control's drawing and printing read: whether the caption shows in
    // the footer instead of a total, whether the column is left out of printing, and a hint text shown
    // for the column header.
    bool FooterCaption() const { return footerCaption_; }
    void SetFooterCaption(bool value) { footerCaption_ = value; }
    bool NoPrint() const { return noPrint_; }
    void SetNoPrint(bool value) { noPrint_ = value; }
    const std::string& HeaderHint() const { return headerHint_; }
    void SetHeaderHint(const std::string& value) { headerHint_ = value; }

    // Renaming a field renames the FieldName of every view field that named it.
    void SetName(const std::string& name) override;
    void Assign(const fw::Persistent& source) override;
    std::string GetBaseName() const override { return "RvField"; }
    // The name, a blank and, in parentheses and double quotes, the caption (the name when it is empty).
    std::string GetDisplayText() const override;
    std::string ClassName() const override { return "TZivRvField"; }

protected:
    void StoreDataType(TZivDRDataType value) { dataType_ = value; }

private:
    TAlignment alignment_ = TAlignment::taLeftJustify;
    std::string caption_;
    int32_t defaultPrintWidth_ = 1440;
    int32_t defaultWidth_ = 50;
    TZivDRDataType dataType_ = TZivDRDataType::dtString;
    bool footerCaption_ = false;
    bool noPrint_ = false;
    std::string headerHint_;
};

// The report view's fields. Collection Assign clears and adds one item per source item.
class TZivRvFields : public TZivCollection {
public:
    TZivRvFields(fw::Component* owner, const TZivItemClass* itemClass);

    TZivRvField* Add();
    TZivRvField* GetItem(int index) const;
    void SetItem(int index, const TZivRvField& value);
    TZivAbstractReportView* GetOwnerReport() const;
    // Frees the field at Index after asking it whether it is in use.
    void Delete(int index);
    void Assign(const fw::Persistent& source) override;
    std::string ClassName() const override { return "TZivRvFields"; }
};

// ---------------------------------------------------------------------------------------------------------
// View fields

class TZivAbstractRvViewField : public TZivCollectible {
public:
    explicit TZivAbstractRvViewField(fw::Component* owner);
    ~TZivAbstractRvViewField() override;

    const std::string& FieldName() const { return fieldName_; }
    // Resolves the name among the report view's fields (exact, case-sensitive); no such field raises
    // EReportViewError 30376 and changes nothing. While the report view loads its definitions the name is
    // only stored.
    void SetFieldName(const std::string& value);
    bool GroupBy() const { return groupBy_; }
    void SetGroupBy(bool value) { groupBy_ = value; }
    bool ComputeTotals() const { return computeTotals_; }
    void SetComputeTotals(bool value) { computeTotals_ = value; }

    // The resolved field; none raises EReportViewError 30377 with the field name.
    TZivAbstractRvField* GetField() const;
    // The resolved field or null.
    TZivAbstractRvField* ResolvedField() const { return field_; }
    // Resolves the stored name again (after definitions were loaded); false when no field has it.
    bool ResolveField();
    void ClearField() { field_ = nullptr; }

    // The view this view field belongs to, and the report view.
    TZivAbstractRvView* GetOwnerView() const;
    TZivAbstractReportView* GetOwnerReport() const;

    virtual void SaveToStorage(TZivAbstractStore& store, const std::string& section);
    virtual void LoadFromStorage(TZivAbstractStore& store, const std::string& section);

    // Takes the source's name through UniqueViewFieldName, then copies ComputeTotals, FieldName and GroupBy.
    void Assign(const fw::Persistent& source) override;
    std::string ClassName() const override { return "TZivAbstractRvViewField"; }

private:
    std::string fieldName_;
    bool groupBy_ = false;
    bool computeTotals_ = false;
    TZivAbstractRvField* field_ = nullptr;
};

class TZivRvViewField : public TZivAbstractRvViewField {
public:
    explicit TZivRvViewField(fw::Component* owner);
    ~TZivRvViewField() override;

    bool OwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool value) { ownerDraw_ = value; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool value) { showHint_ = value; }
    bool AllowResize() const { return allowResize_; }
    void SetAllowResize(bool value) { allowResize_ = value; }

    // The own width, else 50 with no field, else the field's DefaultWidth.
    int32_t GetWidth() const;
    void SetWidth(int32_t value);
    // The own print width, else 1440 with no field, else the field's DefaultPrintWidth.
    int32_t GetPrintWidth() const;
    void SetPrintWidth(int32_t value);
    // The stored values (-1: take the field's default).
    int32_t StoredWidth() const { return width_; }
    int32_t StoredPrintWidth() const { return printWidth_; }

    TZivRvField* Field() const;
    TZivRVView* GetOwnerViewEx() const;

    void SaveToStorage(TZivAbstractStore& store, const std::string& section) override;
    void LoadFromStorage(TZivAbstractStore& store, const std::string& section) override;
    void Assign(const fw::Persistent& source) override;
    std::string GetBaseName() const override { return "RvViewField"; }
    // "name (FieldName)", or the name when FieldName is empty.
    std::string GetDisplayText() const override;
    std::string ClassName() const override { return "TZivRvViewField"; }

private:
    bool ownerDraw_ = false;
    bool showHint_ = true;
    bool allowResize_ = true;
    int32_t width_ = -1;
    int32_t printWidth_ = -1;
};

class TZivRvViewFields : public TZivCollection {
public:
    TZivRvViewFields(fw::Component* owner, const TZivItemClass* itemClass);

    TZivRvViewField* Add();
    TZivRvViewField* GetItem(int index) const;
    void SetItem(int index, const TZivRvViewField& value);
    TZivRVView* GetOwnerView() const;
    void Assign(const fw::Persistent& source) override;
    std::string ClassName() const override { return "TZivRvViewFields"; }
};

// ---------------------------------------------------------------------------------------------------------
// Views

class TZivAbstractRvView : public TZivCollectible {
public:
    explicit TZivAbstractRvView(fw::Component* owner);
    ~TZivAbstractRvView() override;

    int32_t FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int32_t value) { filterIndex_ = value; }

    TZivRvViewFields& ViewFields() { return *viewFields_; }
    const TZivRvViewFields& ViewFields() const { return *viewFields_; }
    // Assigns into the owned view fields.
    void SetViewFields(const TZivRvViewFields& value);
    int ViewFieldCount() const { return viewFields_->GetCount(); }
    TZivAbstractRvViewField* GetViewField(int index) const;
    // How many view fields from the start group the rows (up to the first that does not).
    int GetGroupCount() const;

    TZivAbstractReportView* GetOwnerReport() const;
    // Set from the start of the view's destructor on: its view fields then go without rebuilding it.
    bool IsBeingDestroyed() const { return destroying_; }

    virtual void SaveToStorage(TZivAbstractStore& store, const std::string& section);
    // Appends the stored view fields to the present ones. A failure (a field name the report view lacks)
    // leaves the view as it was before the call.
    virtual void LoadFromStorage(TZivAbstractStore& store, const std::string& section);

    void Assign(const fw::Persistent& source) override;
    std::string ClassName() const override { return "TZivAbstractRvView"; }

protected:
    // Called at the start of the destructor of the most derived view class.
    void ViewDestroying();

private:
    int32_t filterIndex_ = -1;
    std::unique_ptr<TZivRvViewFields> viewFields_;
    bool destroying_ = false;
};

class TZivRVView : public TZivAbstractRvView {
public:
    explicit TZivRVView(fw::Component* owner);
    ~TZivRVView() override;

    int32_t DefaultSortColumn() const { return defaultSortColumn_; }
    void SetDefaultSortColumn(int32_t value) { defaultSortColumn_ = value; }
    bool DefaultSortDescending() const { return defaultSortDescending_; }
    void SetDefaultSortDescending(bool value) { defaultSortDescending_ = value; }
    bool ShowGroupCounts() const { return showGroupCounts_; }
    void SetShowGroupCounts(bool value) { showGroupCounts_ = value; }
    bool ShowGroupTotals() const { return showGroupTotals_; }
    void SetShowGroupTotals(bool value) { showGroupTotals_ = value; }
    bool ShowFooter() const { return showFooter_; }
    void SetShowFooter(bool value);
    bool ShowHeader() const { return showHeader_; }
    void SetShowHeader(bool value);
    const std::string& Title() const { return title_; }
    // Listeners hear rvViewDestroy and then rvViewCreate; the active view is left and shown again.
    void SetTitle(const std::string& value);
    const std::string& Filter() const { return filter_; }
    virtual void SetFilter(const std::string& value) { filter_ = value; }

    // Changes since the last storing (cleared by saving and loading), and whether the view was loaded.
    bool ChangedSinceStore() const { return changedSinceStore_; }
    void SetChangedSinceStore(bool value) { changedSinceStore_ = value; }
    bool LoadedFromStorage() const { return loadedFromStorage_; }

    TZivRvViewField* GetViewFieldEx(int index) const;

    // The active view stays active under its new name; the indexes kept under the old name go, and a title
    // that is still the old name (a new view's empty one, say) follows the new name.
    void SetName(const std::string& name) override;
    void SaveToStorage(TZivAbstractStore& store, const std::string& section) override;
    void LoadFromStorage(TZivAbstractStore& store, const std::string& section) override;
    void Assign(const fw::Persistent& source) override;
    std::string GetBaseName() const override { return "RvView"; }
    // The title, or the base display text when it is empty.
    std::string GetDisplayText() const override;
    std::string ClassName() const override { return "TZivRVView"; }

private:
    int32_t defaultSortColumn_ = 0;
    bool defaultSortDescending_ = false;
    bool showGroupCounts_ = false;
    bool showGroupTotals_ = false;
    bool showFooter_ = false;
    bool showHeader_ = true;
    std::string title_;
    std::string filter_;
    bool changedSinceStore_ = false;
    bool loadedFromStorage_ = false;
};

class TZivRvViews : public TZivCollection {
public:
    TZivRvViews(fw::Component* owner, const TZivItemClass* itemClass);

    TZivRVView* Add();
    TZivRVView* GetItem(int index) const;
    void SetItem(int index, const TZivRVView& value);
    TZivAbstractReportView* GetOwnerReport() const;
    // Sets the active view to none, frees the views and every index.
    void Clear();
    void Assign(const fw::Persistent& source) override;
    std::string ClassName() const override { return "TZivRvViews"; }
};

// ---------------------------------------------------------------------------------------------------------
// Printing properties

class TZivRvPrintProps : public fw::Persistent {
public:
    TZivRvPrintProps();
    ~TZivRvPrintProps() override;

    bool AutoScaleColumns() const { return autoScaleColumns_; }
    void SetAutoScaleColumns(bool value) { autoScaleColumns_ = value; }
    int32_t PrintColumnMargin() const { return printColumnMargin_; }
    void SetPrintColumnMargin(int32_t value) { printColumnMargin_ = value; }
    fw::Font& PrintFont() { return *printFont_; }
    const fw::Font& PrintFont() const { return *printFont_; }
    void SetPrintFont(const fw::Font& value);
    int32_t PrintFooterLines() const { return printFooterLines_; }
    void SetPrintFooterLines(int32_t value) { printFooterLines_ = value; }
    bool PrintGridLines() const { return printGridLines_; }
    void SetPrintGridLines(bool value) { printGridLines_ = value; }
    int32_t PrintHeaderLines() const { return printHeaderLines_; }
    void SetPrintHeaderLines(int32_t value) { printHeaderLines_ = value; }
    int32_t PrintLineWidth() const { return printLineWidth_; }
    void SetPrintLineWidth(int32_t value) { printLineWidth_ = value; }

    void Assign(const fw::Persistent& source) override;

private:
    bool autoScaleColumns_ = false;
    int32_t printColumnMargin_ = 72;
    std::unique_ptr<fw::Font> printFont_;
    int32_t printFooterLines_ = 0;
    bool printGridLines_ = false;
    int32_t printHeaderLines_ = 0;
    int32_t printLineWidth_ = 12;
};

} // namespace kx::widgets
