#pragma once

#include "app/widgets/base/ZivCustomControl.h"
#include "app/widgets/reportview/ZivRvFields.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The windowless core of the report view: its schema (fields and views), the rows it shows (opaque
// pointers that a descendant supplies) and the index that orders them for the active view: which rows pass
// the view's filter, how they group (one tree level per leading grouping view field), in which order groups
// and rows stand, which lines show (groups collapse), which rows are selected, and the counts and totals of
// each group.
//
// Indexes are kept per view and sort column and survive switching back and forth. Row changes are collected
// while an index update is open and applied to every kept index in one pass (UpdateIndex).
//
// A sort column is a signed 1-based view-field number: +n ascending on view field n, -n descending, 0 none.
//
// Line numbers: line 0 is the first visible line; the root group itself is not shown.
//
// The control built on this class (the report view proper) fills the hooks below that touch windows:
// selection, updates, header and footer, colours, the sort glyph, column widths and change listeners. Here
// they do nothing, so the core can be used and tested without windows.
namespace kx::widgets {

class TRvIndex;
class TZivRvIndexGroup;
struct TZivRvIndexState;

enum class TRvEnumMode : uint8_t { emExpandAll, emCollapseAll };

// One field's value of one row, taken once before a sort so that the sort compares keys instead of reading
// every row again on every compare. A text keeps its first 8 capitalised bytes packed high byte first (zero
// after its end) and a pointer to the whole text; any other type is a number. Two keys of one field compare
// exactly as DoCompareFields compares the rows they come from (CompareSortKeys in ZivRvIndex.h).
struct TZivRvSortKey {
    long double number = 0;
    uint64_t prefix = 0;
    const char* text = nullptr;
};

// Sender, the two rows, the field index and the result (negative: Data1 first).
using TZivRvCompareFieldsEvent =
    std::function<void(fw::Object* sender, void* data1, void* data2, int32_t fieldIndex, int32_t& result)>;
// Sender, the row, the filter number and whether the row passes (preset true).
using TZivRvFilterEvent = std::function<void(fw::Object* sender, void* data, int32_t filterIndex, bool& include)>;
// Sender, the row, the field index and its value as a number.
using TZivRvGetFieldAsFloatEvent =
    std::function<void(fw::Object* sender, void* data, int32_t fieldIndex, long double& value)>;

class TZivAbstractReportView : public TZivCustomControlEx {
public:
    // FieldClass is the class of the items of Fields (the data report view's own field class).
    explicit TZivAbstractReportView(fw::Component* owner, const TZivItemClass* fieldClass = nullptr);
    ~TZivAbstractReportView() override;

    // ---- schema ------------------------------------------------------------------------------------------

    TZivRvFields& Fields() { return *fields_; }
    const TZivRvFields& Fields() const { return *fields_; }
    TZivRvViews& Views() { return *views_; }
    const TZivRvViews& Views() const { return *views_; }
    void SetFields(const TZivRvFields& value);
    void SetViews(const TZivRvViews& value);
    TZivAbstractRvField* GetField(int index) const;
    int FieldCount() const { return fields_->GetCount(); }

    // Name, then Name_1, Name_1_1, ...: the first that no view (respectively no view field of any view) has.
    std::string UniqueViewName(const std::string& name) const;
    std::string UniqueViewFieldName(const std::string& name) const;

    // The view of exactly that name; none raises EUnknownView 30392.
    TZivAbstractRvView* FindView(const std::string& name) const;
    // The name of the first view with that title, empty when none has it.
    std::string ViewNameByTitle(const std::string& title) const;

    // Set while view definitions are restored as a whole: view-field names are stored without being
    // resolved, fields may be freed although in use, and SetActiveView only stores the name. Ending the
    // load resolves every view field again.
    void BeginDefinitionLoad();
    void EndDefinitionLoad();
    bool DefinitionLoading() const { return definitionLoading_ > 0; }
    // Set from the start of the destructor on.
    bool ReportDestroying() const { return reportDestroying_; }

    // ---- the active view -----------------------------------------------------------------------------------

    const std::string& ActiveView() const { return activeViewName_; }
    // The active view object, null when none is active.
    TZivRVView* ActiveViewObject() const { return activeView_; }
    // The title shown for the active view.
    const std::string& ActiveViewTitle() const { return activeViewTitle_; }
    // Switches the active view (an empty name: none). An unknown name raises EUnknownView 30392 after the
    // widths of the view being left were stored; the active view stays. The name of the view shown only
    // reloads its widths, unless its indexes went meanwhile: then it is shown anew. Switching while an
    // index update is open raises EUpdatePending 30381 before anything is done.
    void SetActiveView(const std::string& name);
    void SetActiveViewByTitle(const std::string& title);

    // Widths of a view field changed: the control stores its column widths when this was set.
    virtual void SetWidthChanged(bool value) { widthChanged_ = value; }
    bool WidthChanged() const { return widthChanged_; }

    // Tells the change listeners (the control keeps the list; the core has none).
    virtual void DoChangeNotification(TRvChangeEvent event);

    // ---- rows in and out -----------------------------------------------------------------------------------

    void AddDataPrim(void* data);
    void ChangeDataPrim(void* data);
    void RemoveDataPrim(void* data);
    void BeginUpdateIndex();
    void EndUpdateIndex();
    int32_t IndexUpdateCount() const;
    // Applies the pending row changes to every kept index.
    void UpdateIndex();
    void ClearIndex();
    void ClearIndexList();
    // Every row of the report, in the order they were added.
    int32_t RowCount() const;
    void* Row(int32_t index) const;

    // ---- views, indexes and sort -----------------------------------------------------------------------------

    void SetActiveIndexerView(const std::string& viewName);
    const std::string& ActiveIndexerView() const;
    TRvIndex* FindIndex(const std::string& viewName, int32_t sortColumn);
    void DeleteViewIndexes(const std::string& viewName);
    void DeleteInactiveIndexes(TRvIndex* keep);
    void SetInternalSortColumn(int32_t value);
    int32_t InternalSortColumn() const;
    void PopulateIndex(TZivRvIndexGroup* group);
    TRvIndex* GetIndexItem(int32_t index) const;
    int32_t IndexCount() const;
    TRvIndex* CurrentIndex() const;
    bool GetIsBusy() const;
    bool MultiSelect() const;
    virtual void SetMultiSelect(bool value);
    bool ExpansionChanged() const;
    void SetExpansionChanged(bool value);
    bool SortingSuppressed() const;
    void SetSortingSuppressed(bool value);

    // ---- lines -------------------------------------------------------------------------------------------------

    int32_t GetLines() const;
    TZivRvIndexGroup* GetElementAtLine(int32_t line) const;
    void* GetDataAtLine(int32_t line) const;
    void* GetData(int32_t line) const;
    bool GetIsGroup(int32_t line) const;
    TZivRvIndexGroup* GetGroupRef(int32_t line) const;
    int32_t GetGroupColumn(int32_t line) const;
    int32_t GetOffsetOfData(void* data) const;
    int32_t GetOffsetOfGroup(TZivRvIndexGroup* group) const;
    bool GetExpanded(TZivRvIndexGroup* group) const;
    void SetExpanded(TZivRvIndexGroup* group, bool value);
    void ExpandAll(bool value);
    void MakeVisible(void* data);
    void InternalMakeVisible(void* data);
    TZivRvIndexGroup* GetTotalRef() const;
    int32_t Count(TZivRvIndexGroup* group) const;
    long double Total(TZivRvIndexGroup* group, int32_t fieldIndex) const;

    // ---- selection ---------------------------------------------------------------------------------------------

    bool GetSelected(int32_t line) const;
    void SetSelected(int32_t line, bool value);
    void SelectAll(bool value);
    void InternalSelectAll(bool value);
    int32_t SelectedRowCount() const;
    // Whether the row is selected, whether or not it lies on a line now (a row of a collapsed group does not).
    bool GetRowSelected(void* data) const;
    // Flips the selection of every row, and of every group of every index, as SelectAll sets it.
    void InvertSelection();

    // ---- enumeration and the temporary index -------------------------------------------------------------------

    void DoEnumerate(void* userData);
    void DoEnumerateSelected(void* userData);
    void DoEnumerateEx(bool selectedOnly, bool backwards, void* startData, void* userData);
    void BeginTemporaryIndex(TRvEnumMode mode);
    void EndTemporaryIndex();
    bool InTemporaryIndex() const;

    // Raises EUpdatePending 30381 while an index update is open.
    void CheckUpdate() const;
    // Raises ENotMultiSelect 30390 unless multiselect is on.
    void CheckMultiSelect() const;

    // ---- hooks of the index --------------------------------------------------------------------------------

    virtual void DoEnumEvent(void* data, bool& stop, void* userData) = 0;
    virtual int32_t DoCompareFields(void* data1, void* data2, int32_t fieldIndex);
    // Fills the sort keys of one field of Count rows (a null row gets an empty key) and answers true when
    // this report's compare can be done on keys; false (the default) leaves every compare to DoCompareFields.
    // The keys stay valid while the rows are unchanged.
    virtual bool GetSortKeys(int32_t fieldIndex, void* const* rows, size_t count, TZivRvSortKey* keys);
    virtual bool DoFilter(void* data, int32_t filterIndex);
    virtual long double DoGetFieldAsFloat(void* data, int32_t fieldIndex);
    virtual void DoLinesChanged(int32_t lineDelta, int32_t startLine) = 0;
    virtual void DoLinesWillChange() = 0;
    virtual void DoSortingChanged() = 0;
    // The line of a row in the current index, or the line it would take there.
    virtual int32_t Find(void* data);

    TZivRvCompareFieldsEvent OnCompareFields;
    TZivRvFilterEvent OnFilter;
    TZivRvGetFieldAsFloatEvent OnGetFieldAsFloat;

    // The core's index state (its own header); for the index classes and tests.
    TZivRvIndexState& IndexState() { return *index_; }
    const TZivRvIndexState& IndexState() const { return *index_; }

protected:
    // Once the form is loaded, the view named while loading is shown.
    void Loaded() override;

    // ---- the control's steps of switching views (nothing here) ---------------------------------------------
    // Stores the column widths of the view being left / loads those of the new view.
    virtual void StoreColumnWidths() {}
    virtual void LoadColumnWidths() {}
    // Recomputes the list's layout from the widths.
    virtual void RecomputeWidths() {}
    virtual void BeginControlUpdate() {}
    virtual void EndControlUpdate() {}
    virtual void SetHeaderVisible(bool) {}
    virtual void SetFooterVisible(bool) {}
    virtual void ReloadHeader() {}
    virtual void ReloadFooter() {}
    // The list's background: GroupColor for a grouped view, else the list colour of the options.
    virtual void SetListColorForView(bool) {}
    // Sets the sort column after a view switch (the control also moves its sort glyph); the core passes
    // it to SetInternalSortColumn.
    virtual void ApplyViewSortColumn(int32_t sortColumn);
    virtual void SetSortGlyph() {}
    virtual void ResetSortGlyph() {}
    // The control's current row becomes none.
    virtual void ClearCurrentRow() {}
    // A view field of the active view changed its width: the header and footer sections follow.
    virtual void ViewFieldWidthChanged(int32_t, int32_t) {}

private:
    friend class TZivAbstractRvView;
    friend class TZivRVView;
    friend class TZivAbstractRvViewField;
    friend class TZivRvViewField;
    void SetActiveViewSteps(const std::string& name);
    // A view going away while it is the active one: nothing may point at it any more.
    void ForgetActiveView(const TZivAbstractRvView* view);
    // After a load: shows the view whose name was stored meanwhile, if it is not the one shown.
    void ApplyStoredActiveView();

    // ---- views (owned by the views' code) ----
    std::unique_ptr<TZivRvFields> fields_;
    std::unique_ptr<TZivRvViews> views_;
    std::string activeViewName_;
    TZivRVView* activeView_ = nullptr;
    std::string activeViewTitle_;
    int32_t definitionLoading_ = 0;
    bool reportDestroying_ = false;
    bool widthChanged_ = false;

    // ---- index (owned by the index's code) ----
    std::unique_ptr<TZivRvIndexState> index_;
};

} // namespace kx::widgets
