// The report view's schema and its active view: the owned fields and views, unique names, finding views,
// the definition-loading flag and switching the active view through the control's hooks.
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/reportview/ZivAbstractReportView.h"
#include "app/widgets/reportview/ZivRvIndex.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace kx::widgets {

namespace {

constexpr uint16_t SUnknownView = 30392;

// Component names are unique without regard to case, so a name counts as taken in any case.
bool sameName(const std::string& left, const std::string& right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// Name, Name_1, Name_1_1, ...: the first for which Taken answers false.
template <class Taken> std::string firstFree(const std::string& name, Taken taken) {
    std::string candidate = name;
    while (taken(candidate)) {
        candidate += "_1";
    }
    return candidate;
}

} // namespace

TZivAbstractReportView::TZivAbstractReportView(fw::Component* owner, const TZivItemClass* fieldClass)
    : TZivCustomControlEx(owner),
      fields_(std::make_unique<TZivRvFields>(this, fieldClass ? fieldClass : ItemClassOf<TZivRvField>())),
      views_(std::make_unique<TZivRvViews>(this, ItemClassOf<TZivRVView>())), index_(MakeIndexState()) {}

TZivAbstractReportView::~TZivAbstractReportView() {
    // Nothing is told while the report view goes: the views and fields see the flag and skip the active
    // view, the indexes and the listeners; the index state is freed without calling any hook.
    reportDestroying_ = true;
    TeardownIndexState(*index_);
    activeView_ = nullptr;
    views_.reset();
    fields_.reset();
    index_.reset();
}

void TZivAbstractReportView::SetFields(const TZivRvFields& value) {
    fields_->Assign(value);
}

void TZivAbstractReportView::SetViews(const TZivRvViews& value) {
    views_->Assign(value);
}

TZivAbstractRvField* TZivAbstractReportView::GetField(int index) const {
    return fields_->GetItem(index);
}

std::string TZivAbstractReportView::UniqueViewName(const std::string& name) const {
    return firstFree(name, [this](const std::string& candidate) {
        for (int i = 0; i < views_->GetCount(); ++i) {
            if (sameName(views_->GetItem(i)->Name(), candidate)) {
                return true;
            }
        }
        return false;
    });
}

std::string TZivAbstractReportView::UniqueViewFieldName(const std::string& name) const {
    return firstFree(name, [this](const std::string& candidate) {
        for (int v = 0; v < views_->GetCount(); ++v) {
            const TZivRvViewFields& viewFields = views_->GetItem(v)->ViewFields();
            for (int f = 0; f < viewFields.GetCount(); ++f) {
                if (sameName(viewFields.GetItem(f)->Name(), candidate)) {
                    return true;
                }
            }
        }
        return false;
    });
}

TZivAbstractRvView* TZivAbstractReportView::FindView(const std::string& name) const {
    for (int i = 0; i < views_->GetCount(); ++i) {
        if (views_->GetItem(i)->Name() == name) {
            return views_->GetItem(i);
        }
    }
    throw EUnknownView(SUnknownView, {name});
}

std::string TZivAbstractReportView::ViewNameByTitle(const std::string& title) const {
    for (int i = 0; i < views_->GetCount(); ++i) {
        if (views_->GetItem(i)->Title() == title) {
            return views_->GetItem(i)->Name();
        }
    }
    return {};
}

void TZivAbstractReportView::BeginDefinitionLoad() {
    ++definitionLoading_;
}

void TZivAbstractReportView::EndDefinitionLoad() {
    if (definitionLoading_ == 0) {
        return;
    }
    if (--definitionLoading_ > 0) {
        return;
    }
    // The names were stored without being checked; a view field whose field is still missing resolves to
    // nothing (its GetField says so).
    for (int v = 0; v < views_->GetCount(); ++v) {
        TZivRvViewFields& viewFields = views_->GetItem(v)->ViewFields();
        for (int f = 0; f < viewFields.GetCount(); ++f) {
            viewFields.GetItem(f)->ResolveField();
        }
    }
    if (!Loading()) {
        ApplyStoredActiveView();
    }
}

void TZivAbstractReportView::Loaded() {
    TZivCustomControlEx::Loaded();
    if (!DefinitionLoading()) {
        ApplyStoredActiveView();
    }
}

void TZivAbstractReportView::ApplyStoredActiveView() {
    const std::string wanted = activeViewName_;
    if (activeView_ ? activeView_->Name() == wanted && ActiveIndexerView() == wanted : wanted.empty()) {
        return;
    }
    // While loading only the name was stored: the shown view (if any) is left and the named one shown the
    // ordinary way; a shown view that lost its indexes meanwhile (renamed, a view field deleted) is shown
    // again. An unknown name raises as SetActiveView does, with the shown view kept.
    activeViewName_ = activeView_ ? activeView_->Name() : std::string();
    SetActiveView(wanted);
}

void TZivAbstractReportView::ForgetActiveView(const TZivAbstractRvView* view) {
    if (activeView_ != view) {
        return;
    }
    activeView_ = nullptr;
    activeViewTitle_.clear();
    // While loading, the name is the one stored for showing afterwards (another view's, or none): it stays.
    if (!Loading() && !DefinitionLoading()) {
        activeViewName_.clear();
    }
}

void TZivAbstractReportView::SetActiveView(const std::string& name) {
    if (Loading() || DefinitionLoading()) {
        if (DefinitionLoading()) {
            StoreColumnWidths();
        }
        activeViewName_ = name;
        return;
    }
    // The view shown already: only its widths. A shown view whose indexes went meanwhile is shown anew.
    if (name == activeViewName_ && (name.empty() || ActiveIndexerView() == name)) {
        LoadColumnWidths();
        RecomputeWidths();
        return;
    }
    // The index cannot switch views while an index update is open: that raises before the control is
    // asked for anything, and the shown view stays.
    CheckUpdate();
    StoreColumnWidths();
    SetActiveViewSteps(name);
}

void TZivAbstractReportView::SetActiveViewSteps(const std::string& name) {
    if (name.empty()) {
        activeViewName_.clear();
        activeViewTitle_.clear();
        SetActiveIndexerView("");
        activeView_ = nullptr;
        SetHeaderVisible(false);
        SetFooterVisible(false);
        ReloadHeader();
        ReloadFooter();
        ResetSortGlyph();
        DoChangeNotification(TRvChangeEvent::rvViewSelect);
        RecomputeWidths();
        if (!ReportDestroying()) {
            ClearCurrentRow();
        }
        return;
    }

    auto* view = dynamic_cast<TZivRVView*>(FindView(name));
    // A default sort column outside the view's view fields sorts on the first one, ascending.
    int32_t sortColumn = 1;
    const int32_t defaultColumn = view->DefaultSortColumn();
    if (defaultColumn >= 0 && defaultColumn < view->ViewFieldCount()) {
        sortColumn = view->DefaultSortDescending() ? -(defaultColumn + 1) : defaultColumn + 1;
    }
    const std::string previousName = activeViewName_;
    const int32_t previousSortColumn = InternalSortColumn();
    TZivRVView* previousView = activeView_;
    const std::string previousTitle = activeViewTitle_;
    // The selection is of rows, whichever view shows them: it stays as the user made it.
    BeginControlUpdate();
    try {
        SetFooterVisible(false);
        activeViewName_ = name;
        activeView_ = view;
        activeViewTitle_ = view->Title();
        ReloadHeader();
        SetListColorForView(view->GetGroupCount() > 0);
        if (ActiveIndexerView() != name) {
            // The index of the view being left keeps its column; the new view's index is looked up under
            // the column it is about to be sorted on, so a view shown before comes back without sorting
            // anything, and a new one is sorted once.
            index_->internalSortColumn = sortColumn;
        } else {
            SetInternalSortColumn(1);
        }
        SetActiveIndexerView(name);
        SetHeaderVisible(view->ShowHeader());
        SetFooterVisible(view->ShowFooter());
        ReloadFooter();
    } catch (...) {
        // When the index could not switch to the view (its rows failed to fill it), the view shown before
        // stays the active one, as it does for the index.
        if (ActiveIndexerView() != name) {
            index_->internalSortColumn = previousSortColumn;
            activeViewName_ = previousName;
            activeView_ = previousView;
            activeViewTitle_ = previousTitle;
        }
        EndControlUpdate();
        throw;
    }
    EndControlUpdate();

    ApplyViewSortColumn(sortColumn);
    SetSortGlyph();
    LoadColumnWidths();
    DoChangeNotification(TRvChangeEvent::rvViewSelect);
    RecomputeWidths();
}

void TZivAbstractReportView::SetActiveViewByTitle(const std::string& title) {
    const std::string name = ViewNameByTitle(title);
    if (name.empty()) {
        throw EUnknownView(SUnknownView, {title});
    }
    SetActiveView(name);
}

void TZivAbstractReportView::DoChangeNotification(TRvChangeEvent) {}

void TZivAbstractReportView::ApplyViewSortColumn(int32_t sortColumn) {
    SetInternalSortColumn(sortColumn);
}

} // namespace kx::widgets
