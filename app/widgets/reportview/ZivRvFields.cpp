#include "app/widgets/reportview/ZivRvFields.h"

#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/reportview/ZivAbstractReportView.h"
#include "app/widgets/storage/ZivAbstractStore.h"
#include "framework/Exception.h"
#include "framework/Format.h"

#include <string>

namespace kx::widgets {

namespace {

constexpr uint16_t SViewFieldNotFound = 30376;
constexpr uint16_t SCannotResolveViewField = 30377;

// Width and print width of a view field that resolves to no field and has none of its own.
constexpr int32_t kUnresolvedWidth = 50;
constexpr int32_t kUnresolvedPrintWidth = 1440;

// What reading a view field's FieldName answers when its section does not hold one: no component name
// can be this text.
constexpr const char* kMissing = "\x01";

// The report view that owns a collection's items (the collection's owner), or null.
TZivAbstractReportView* reportOf(const TZivCollectibleItem& item) {
    fw::Component* owner = item.Collection() ? item.Collection()->Owner() : item.AsComponent().Owner();
    return dynamic_cast<TZivAbstractReportView*>(owner);
}

// The section of a view's view field Index: the view's section, "_" and the index.
std::string viewFieldSection(const std::string& section, int index) {
    return section + "_" + std::to_string(index);
}

// Calls Action on every view field of every view of the report.
template <class Action> void forEachViewField(const TZivAbstractReportView& report, Action action) {
    const TZivRvViews& views = report.Views();
    for (int v = 0; v < views.GetCount(); ++v) {
        const TZivRvViewFields& viewFields = views.GetItem(v)->ViewFields();
        for (int f = 0; f < viewFields.GetCount(); ++f) {
            action(*viewFields.GetItem(f));
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TZivAbstractRvField

TZivAbstractRvField::TZivAbstractRvField(fw::Component* owner) : TZivCollectible(owner) {}

TZivAbstractRvField::~TZivAbstractRvField() {
    // A field freed without asking CheckNotInUse (its owner going, or the collection cleared) must not leave
    // view fields pointing at it: they keep their name and resolve to nothing.
    TZivAbstractReportView* report = GetOwnerReport();
    if (!report || report->ReportDestroying()) {
        return;
    }
    forEachViewField(*report, [this](TZivRvViewField& viewField) {
        if (viewField.ResolvedField() == this) {
            viewField.ClearField();
        }
    });
}

TZivAbstractReportView* TZivAbstractRvField::GetOwnerReport() const {
    return reportOf(*this);
}

void TZivAbstractRvField::CheckNotInUse() const {
    const TZivAbstractReportView* report = GetOwnerReport();
    if (!report || report->ReportDestroying() || report->DefinitionLoading()) {
        return;
    }
    bool inUse = false;
    forEachViewField(*report,
                     [&](const TZivRvViewField& viewField) { inUse = inUse || viewField.ResolvedField() == this; });
    if (inUse) {
        throw fw::Exception("Field is in use");
    }
}

void TZivAbstractRvField::Free() {
    CheckNotInUse();
    delete this;
}

void TZivAbstractRvField::Assign(const fw::Persistent& source) {
    const auto* field = dynamic_cast<const TZivAbstractRvField*>(&source);
    if (!field) {
        TZivCollectible::Assign(source);
        return;
    }
    canSort_ = field->CanSort();
    SetName(field->Name());
}

// ---------------------------------------------------------------------------------------------------------
// TZivRvField

TZivRvField::TZivRvField(fw::Component* owner) : TZivAbstractRvField(owner) {}

void TZivRvField::SetAlignment(TAlignment value) {
    if (value == alignment_) {
        return;
    }
    alignment_ = value;
    const TZivAbstractReportView* report = GetOwnerReport();
    if (!report || !report->Loading()) {
        Changed();
    }
}

void TZivRvField::SetCaption(const std::string& value) {
    if (value == caption_) {
        return;
    }
    caption_ = value;
    const TZivAbstractReportView* report = GetOwnerReport();
    if (!report || !report->Loading()) {
        Changed();
    }
}

void TZivRvField::SetName(const std::string& name) {
    const std::string oldName = Name();
    TZivAbstractRvField::SetName(name);
    TZivAbstractReportView* report = GetOwnerReport();
    // A field without a name yet is named by no view field (an empty FieldName means "none").
    if (!report || oldName.empty() || oldName == Name()) {
        return;
    }
    forEachViewField(*report, [&](TZivRvViewField& viewField) {
        if (viewField.FieldName() == oldName) {
            viewField.SetFieldName(Name());
        }
    });
}

void TZivRvField::Assign(const fw::Persistent& source) {
    if (const auto* field = dynamic_cast<const TZivRvField*>(&source)) {
        SetCaption(field->Caption());
        SetAlignment(field->Alignment());
        defaultWidth_ = field->DefaultWidth();
        defaultPrintWidth_ = field->DefaultPrintWidth();
        SetDataType(field->DataType());
        footerCaption_ = field->FooterCaption();
        noPrint_ = field->NoPrint();
        headerHint_ = field->HeaderHint();
    }
    TZivAbstractRvField::Assign(source);
}

std::string TZivRvField::GetDisplayText() const {
    return Name() + " (\"" + (caption_.empty() ? Name() : caption_) + "\")";
}

// ---------------------------------------------------------------------------------------------------------
// TZivRvFields

TZivRvFields::TZivRvFields(fw::Component* owner, const TZivItemClass* itemClass) : TZivCollection(owner, itemClass) {}

TZivRvField* TZivRvFields::Add() {
    return dynamic_cast<TZivRvField*>(TZivCollection::Add());
}

TZivRvField* TZivRvFields::GetItem(int index) const {
    return dynamic_cast<TZivRvField*>(TZivCollection::GetItem(index));
}

void TZivRvFields::SetItem(int index, const TZivRvField& value) {
    TZivCollection::SetItem(index, value);
}

TZivAbstractReportView* TZivRvFields::GetOwnerReport() const {
    return dynamic_cast<TZivAbstractReportView*>(Owner());
}

void TZivRvFields::Delete(int index) {
    if (index >= 0 && index < GetCount()) {
        GetItem(index)->CheckNotInUse();
    }
    TZivCollection::Delete(index);
}

void TZivRvFields::Assign(const fw::Persistent& source) {
    const auto* fields = dynamic_cast<const TZivRvFields*>(&source);
    if (!fields) {
        TZivCollection::Assign(source);
        return;
    }
    Clear();
    for (int i = 0; i < fields->GetCount(); ++i) {
        Add()->Assign(*fields->GetItem(i));
    }
    // The view fields lost the fields they resolved to; the new fields of the same names take their place.
    TZivAbstractReportView* report = GetOwnerReport();
    if (report && !report->DefinitionLoading()) {
        forEachViewField(*report, [](TZivRvViewField& viewField) { viewField.ResolveField(); });
    }
}

// ---------------------------------------------------------------------------------------------------------
// TZivAbstractRvViewField

TZivAbstractRvViewField::TZivAbstractRvViewField(fw::Component* owner) : TZivCollectible(owner) {}

TZivAbstractRvViewField::~TZivAbstractRvViewField() {
    // The view's indexes were built on its view fields (columns and group levels) and go with this one. A
    // view field of the active view rebuilds the view: it is left, the view field leaves its collection, and
    // the view is shown again by name. Nothing of this while the view or the report view goes.
    TZivAbstractRvView* view = GetOwnerView();
    TZivAbstractReportView* report = view ? view->GetOwnerReport() : nullptr;
    if (!report || report->ReportDestroying() || view->IsBeingDestroyed()) {
        return;
    }
    // The view is active when the report view's active view name is its name (while definitions load, the
    // name stored for showing: a view shown but not named for showing is not reactivated).
    const std::string viewName = view->Name();
    const bool wasActive = !viewName.empty() && report->ActiveView() == viewName;
    // A destructor cannot pass a failure on: each step is tried on its own, and the view field goes either
    // way. The indexes go in every case, so that none is left built on this view field.
    if (wasActive) {
        try {
            report->SetActiveView("");
        } catch (...) {
        }
    }
    SetCollection(nullptr);
    try {
        report->DeleteViewIndexes(viewName);
    } catch (...) {
    }
    if (wasActive) {
        try {
            report->SetActiveView(viewName);
        } catch (...) {
        }
    }
}

void TZivAbstractRvViewField::SetFieldName(const std::string& value) {
    TZivAbstractReportView* report = GetOwnerReport();
    if (!report || report->DefinitionLoading()) {
        // Resolved when the definitions are complete; a resolution of another name no longer holds.
        if (value != fieldName_) {
            field_ = nullptr;
        }
        fieldName_ = value;
        return;
    }
    TZivAbstractRvField* found = nullptr;
    for (int i = 0; i < report->FieldCount() && !found; ++i) {
        if (report->GetField(i)->Name() == value) {
            found = report->GetField(i);
        }
    }
    if (!found) {
        throw EReportViewError(SViewFieldNotFound, {value});
    }
    field_ = found;
    fieldName_ = value;
}

TZivAbstractRvField* TZivAbstractRvViewField::GetField() const {
    if (!field_) {
        throw EReportViewError(SCannotResolveViewField, {fieldName_});
    }
    return field_;
}

bool TZivAbstractRvViewField::ResolveField() {
    field_ = nullptr;
    const TZivAbstractReportView* report = GetOwnerReport();
    for (int i = 0; report && i < report->FieldCount() && !field_; ++i) {
        if (report->GetField(i)->Name() == fieldName_) {
            field_ = report->GetField(i);
        }
    }
    return field_ != nullptr;
}

TZivAbstractRvView* TZivAbstractRvViewField::GetOwnerView() const {
    fw::Component* owner = Collection() ? Collection()->Owner() : Owner();
    return dynamic_cast<TZivAbstractRvView*>(owner);
}

TZivAbstractReportView* TZivAbstractRvViewField::GetOwnerReport() const {
    const TZivAbstractRvView* view = GetOwnerView();
    return view ? view->GetOwnerReport() : nullptr;
}

void TZivAbstractRvViewField::SaveToStorage(TZivAbstractStore& store, const std::string& section) {
    TZivStoreOpener opener(store);
    store.WriteBoolean(section, "CompTotals", computeTotals_);
    store.WriteString(section, "FieldName", fieldName_);
    store.WriteBoolean(section, "GroupBy", groupBy_);
    store.WriteString(section, "Name", Name());
}

void TZivAbstractRvViewField::LoadFromStorage(TZivAbstractStore& store, const std::string& section) {
    TZivStoreOpener opener(store);
    computeTotals_ = store.ReadBoolean(section, "CompTotals", false);
    SetFieldName(store.ReadString(section, "FieldName", ""));
    groupBy_ = store.ReadBoolean(section, "GroupBy", false);
    // The stored name is taken as it is unless a view field already bears it (a view loaded twice, or
    // into another view): then it is made unique as Assign does.
    const std::string name = store.ReadString(section, "Name", "");
    if (!name.empty() && name != Name()) {
        const TZivAbstractReportView* report = GetOwnerReport();
        SetName(report ? report->UniqueViewFieldName(name) : name);
    }
}

void TZivAbstractRvViewField::Assign(const fw::Persistent& source) {
    const auto* viewField = dynamic_cast<const TZivAbstractRvViewField*>(&source);
    if (!viewField) {
        TZivCollectible::Assign(source);
        return;
    }
    const TZivAbstractReportView* report = GetOwnerReport();
    SetName(report ? report->UniqueViewFieldName(viewField->Name()) : viewField->Name());
    computeTotals_ = viewField->ComputeTotals();
    SetFieldName(viewField->FieldName());
    groupBy_ = viewField->GroupBy();
}

// ---------------------------------------------------------------------------------------------------------
// TZivRvViewField

TZivRvViewField::TZivRvViewField(fw::Component* owner) : TZivAbstractRvViewField(owner) {}

TZivRvViewField::~TZivRvViewField() = default;

int32_t TZivRvViewField::GetWidth() const {
    if (width_ != -1) {
        return width_;
    }
    const TZivRvField* field = Field();
    return field ? field->DefaultWidth() : kUnresolvedWidth;
}

void TZivRvViewField::SetWidth(int32_t value) {
    if (value == GetWidth()) {
        return;
    }
    width_ = value;
    TZivAbstractReportView* report = GetOwnerReport();
    if (report && report->ActiveViewObject() == GetOwnerView() && !report->Loading() && !report->DefinitionLoading()) {
        report->ViewFieldWidthChanged(GetIndex(), value);
    }
    Changed();
    if (report) {
        report->SetWidthChanged(true);
    }
}

int32_t TZivRvViewField::GetPrintWidth() const {
    if (printWidth_ != -1) {
        return printWidth_;
    }
    const TZivRvField* field = Field();
    return field ? field->DefaultPrintWidth() : kUnresolvedPrintWidth;
}

void TZivRvViewField::SetPrintWidth(int32_t value) {
    if (value == GetPrintWidth()) {
        return;
    }
    printWidth_ = value;
    Changed();
}

TZivRvField* TZivRvViewField::Field() const {
    return dynamic_cast<TZivRvField*>(ResolvedField());
}

TZivRVView* TZivRvViewField::GetOwnerViewEx() const {
    return dynamic_cast<TZivRVView*>(GetOwnerView());
}

void TZivRvViewField::SaveToStorage(TZivAbstractStore& store, const std::string& section) {
    TZivStoreOpener opener(store);
    TZivAbstractRvViewField::SaveToStorage(store, section);
    store.WriteBoolean(section, "OwnerDraw", ownerDraw_);
    store.WriteInteger(section, "PrintWidth", GetPrintWidth());
    store.WriteInteger(section, "Width", GetWidth());
}

void TZivRvViewField::LoadFromStorage(TZivAbstractStore& store, const std::string& section) {
    TZivStoreOpener opener(store);
    TZivAbstractRvViewField::LoadFromStorage(store, section);
    ownerDraw_ = store.ReadBoolean(section, "OwnerDraw", false);
    SetPrintWidth(store.ReadInteger(section, "PrintWidth", kUnresolvedPrintWidth));
    SetWidth(store.ReadInteger(section, "Width", kUnresolvedWidth));
}

void TZivRvViewField::Assign(const fw::Persistent& source) {
    if (const auto* viewField = dynamic_cast<const TZivRvViewField*>(&source)) {
        ownerDraw_ = viewField->OwnerDraw();
        showHint_ = viewField->ShowHint();
        allowResize_ = viewField->AllowResize();
        width_ = viewField->StoredWidth();
        printWidth_ = viewField->StoredPrintWidth();
    }
    TZivAbstractRvViewField::Assign(source);
}

std::string TZivRvViewField::GetDisplayText() const {
    return FieldName().empty() ? Name() : fw::Format("%s (%s)", {Name(), FieldName()});
}

// ---------------------------------------------------------------------------------------------------------
// TZivRvViewFields

TZivRvViewFields::TZivRvViewFields(fw::Component* owner, const TZivItemClass* itemClass)
    : TZivCollection(owner, itemClass) {}

TZivRvViewField* TZivRvViewFields::Add() {
    return dynamic_cast<TZivRvViewField*>(TZivCollection::Add());
}

TZivRvViewField* TZivRvViewFields::GetItem(int index) const {
    return dynamic_cast<TZivRvViewField*>(TZivCollection::GetItem(index));
}

void TZivRvViewFields::SetItem(int index, const TZivRvViewField& value) {
    TZivCollection::SetItem(index, value);
}

TZivRVView* TZivRvViewFields::GetOwnerView() const {
    return dynamic_cast<TZivRVView*>(Owner());
}

void TZivRvViewFields::Assign(const fw::Persistent& source) {
    const auto* viewFields = dynamic_cast<const TZivRvViewFields*>(&source);
    if (!viewFields) {
        TZivCollection::Assign(source);
        return;
    }
    Clear();
    for (int i = 0; i < viewFields->GetCount(); ++i) {
        Add()->Assign(*viewFields->GetItem(i));
    }
}

// ---------------------------------------------------------------------------------------------------------
// TZivAbstractRvView

TZivAbstractRvView::TZivAbstractRvView(fw::Component* owner)
    : TZivCollectible(owner), viewFields_(std::make_unique<TZivRvViewFields>(this, ItemClassOf<TZivRvViewField>())) {}

TZivAbstractRvView::~TZivAbstractRvView() {
    ViewDestroying();
}

void TZivAbstractRvView::ViewDestroying() {
    if (destroying_) {
        return;
    }
    destroying_ = true;
    TZivAbstractReportView* report = GetOwnerReport();
    if (!report || report->ReportDestroying()) {
        viewFields_.reset();
        return;
    }
    // Leaving the view, deleting its indexes and telling the listeners may all fail; a destructor cannot
    // pass that on, so each step is tried on its own and the view goes either way.
    // The view is left when it is the active one by name (while definitions load: the one named for
    // showing; another view named meanwhile stays named); whatever happens, nothing keeps pointing at it.
    if (!Name().empty() && report->ActiveView() == Name()) {
        try {
            report->SetActiveView("");
        } catch (...) {
        }
    }
    report->ForgetActiveView(this);
    try {
        report->DeleteViewIndexes(Name());
    } catch (...) {
    }
    viewFields_.reset();
    // Listeners rebuild their lists on the notice: the view is out of the collection by then.
    SetCollection(nullptr);
    try {
        report->DoChangeNotification(TRvChangeEvent::rvViewDestroy);
    } catch (...) {
    }
}

void TZivAbstractRvView::SetViewFields(const TZivRvViewFields& value) {
    viewFields_->Assign(value);
}

TZivAbstractRvViewField* TZivAbstractRvView::GetViewField(int index) const {
    return viewFields_->GetItem(index);
}

int TZivAbstractRvView::GetGroupCount() const {
    int count = 0;
    while (count < viewFields_->GetCount() && viewFields_->GetItem(count)->GroupBy()) {
        ++count;
    }
    return count;
}

TZivAbstractReportView* TZivAbstractRvView::GetOwnerReport() const {
    return reportOf(*this);
}

void TZivAbstractRvView::SaveToStorage(TZivAbstractStore& store, const std::string& section) {
    TZivStoreOpener opener(store);
    store.WriteInteger(section, "FilterIndex", filterIndex_);
    store.WriteInteger(section, "ViewFields", viewFields_->GetCount());
    for (int i = 0; i < viewFields_->GetCount(); ++i) {
        viewFields_->GetItem(i)->SaveToStorage(store, viewFieldSection(section, i));
    }
}

void TZivAbstractRvView::LoadFromStorage(TZivAbstractStore& store, const std::string& section) {
    TZivStoreOpener opener(store);
    const int32_t oldFilterIndex = filterIndex_;
    const int oldCount = viewFields_->GetCount();
    try {
        filterIndex_ = store.ReadInteger(section, "FilterIndex", -1);
        // The count comes from outside: a negative one loads nothing, and loading stops at the first view
        // field whose section holds no field name, so a damaged count cannot make up view fields.
        const int32_t count = store.ReadInteger(section, "ViewFields", 0);
        for (int32_t i = 0; i < count; ++i) {
            const std::string fieldSection = viewFieldSection(section, i);
            if (store.ReadString(fieldSection, "FieldName", kMissing) == kMissing) {
                break;
            }
            viewFields_->Add()->LoadFromStorage(store, fieldSection);
        }
    } catch (...) {
        // Nothing of a failed load stays: the view fields added so far go and the filter number returns.
        while (viewFields_->GetCount() > oldCount) {
            viewFields_->Delete(viewFields_->GetCount() - 1);
        }
        filterIndex_ = oldFilterIndex;
        throw;
    }
}

void TZivAbstractRvView::Assign(const fw::Persistent& source) {
    const auto* view = dynamic_cast<const TZivAbstractRvView*>(&source);
    if (!view) {
        TZivCollectible::Assign(source);
        return;
    }
    viewFields_->Clear();
    const TZivAbstractReportView* report = GetOwnerReport();
    SetName(report ? report->UniqueViewName(view->Name()) : view->Name());
    filterIndex_ = view->FilterIndex();
    for (int i = 0; i < view->ViewFieldCount(); ++i) {
        viewFields_->Add()->Assign(*view->GetViewField(i));
    }
}

// ---------------------------------------------------------------------------------------------------------
// TZivRVView

TZivRVView::TZivRVView(fw::Component* owner) : TZivAbstractRvView(owner) {
    // A view is made without a name; it takes the name it is first given as its title (see SetName).
    title_ = Name();
    if (auto* report = dynamic_cast<TZivAbstractReportView*>(owner); report && !report->ReportDestroying()) {
        report->DoChangeNotification(TRvChangeEvent::rvViewCreate);
    }
}

TZivRVView::~TZivRVView() {
    ViewDestroying();
}

void TZivRVView::SetShowFooter(bool value) {
    if (value == showFooter_) {
        return;
    }
    showFooter_ = value;
    TZivAbstractReportView* report = GetOwnerReport();
    if (report && report->ActiveViewObject() == this && !report->Loading()) {
        report->SetFooterVisible(value);
    }
}

void TZivRVView::SetShowHeader(bool value) {
    if (value == showHeader_) {
        return;
    }
    showHeader_ = value;
    TZivAbstractReportView* report = GetOwnerReport();
    if (report && report->ActiveViewObject() == this && !report->Loading()) {
        report->SetHeaderVisible(value);
    }
}

void TZivRVView::SetTitle(const std::string& value) {
    if (value == title_) {
        return;
    }
    TZivAbstractReportView* report = GetOwnerReport();
    // Active by name, as for a rename: while definitions load, the view named for showing.
    const bool wasActive = report && !Name().empty() && report->ActiveView() == Name();
    if (wasActive) {
        report->SetActiveView("");
    }
    title_ = value;
    if (report) {
        // Listeners that list titles drop the view and take it again with its new title.
        report->DoChangeNotification(TRvChangeEvent::rvViewDestroy);
        report->DoChangeNotification(TRvChangeEvent::rvViewCreate);
    }
    if (wasActive) {
        report->SetActiveView(Name());
    }
}

TZivRvViewField* TZivRVView::GetViewFieldEx(int index) const {
    return ViewFields().GetItem(index);
}

void TZivRVView::SetName(const std::string& name) {
    const std::string oldName = Name();
    if (name == oldName) {
        return;
    }
    TZivAbstractReportView* report = GetOwnerReport();
    const bool wasActive = report && !report->ActiveView().empty() && report->ActiveView() == oldName;
    if (wasActive) {
        report->SetActiveView("");
    }
    try {
        TZivAbstractRvView::SetName(name);
    } catch (...) {
        if (wasActive) {
            report->SetActiveView(oldName);
        }
        throw;
    }
    if (report && !report->ReportDestroying()) {
        // Indexes are kept by view name: those of the old name would never be used again.
        report->DeleteViewIndexes(oldName);
    }
    // A title that is still the view's old name (a new view's, say) follows the name.
    if (title_ == oldName) {
        SetTitle(Name());
    }
    if (wasActive) {
        report->SetActiveView(Name());
    }
}

void TZivRVView::SaveToStorage(TZivAbstractStore& store, const std::string& section) {
    TZivStoreOpener opener(store);
    store.WriteInteger(section, "DefSort", defaultSortColumn_);
    store.WriteBoolean(section, "DefSortDesc", defaultSortDescending_);
    store.WriteBoolean(section, "ShwGrpCnt", showGroupCounts_);
    store.WriteBoolean(section, "ShwGrpTot", showGroupTotals_);
    store.WriteBoolean(section, "Header", showHeader_);
    store.WriteBoolean(section, "Footer", showFooter_);
    store.WriteString(section, "Title", title_);
    store.WriteString(section, "Filter", filter_);
    TZivAbstractRvView::SaveToStorage(store, section);
    changedSinceStore_ = false;
}

void TZivRVView::LoadFromStorage(TZivAbstractStore& store, const std::string& section) {
    TZivStoreOpener opener(store);
    TZivAbstractRvView::LoadFromStorage(store, section);
    defaultSortColumn_ = store.ReadInteger(section, "DefSort", 1);
    defaultSortDescending_ = store.ReadBoolean(section, "DefSortDesc", false);
    showGroupCounts_ = store.ReadBoolean(section, "ShwGrpCnt", false);
    showGroupTotals_ = store.ReadBoolean(section, "ShwGrpTot", false);
    SetShowHeader(store.ReadBoolean(section, "Header", true));
    SetShowFooter(store.ReadBoolean(section, "Footer", false));
    SetTitle(store.ReadString(section, "Title", ""));
    SetFilter(store.ReadString(section, "Filter", ""));
    changedSinceStore_ = false;
    loadedFromStorage_ = true;
}

void TZivRVView::Assign(const fw::Persistent& source) {
    TZivAbstractRvView::Assign(source);
    if (const auto* view = dynamic_cast<const TZivRVView*>(&source)) {
        defaultSortColumn_ = view->DefaultSortColumn();
        defaultSortDescending_ = view->DefaultSortDescending();
        showGroupCounts_ = view->ShowGroupCounts();
        showGroupTotals_ = view->ShowGroupTotals();
        SetShowHeader(view->ShowHeader());
        SetShowFooter(view->ShowFooter());
        SetTitle(view->Title());
        SetFilter(view->Filter());
        loadedFromStorage_ = view->LoadedFromStorage();
    }
}

std::string TZivRVView::GetDisplayText() const {
    return title_.empty() ? TZivAbstractRvView::GetDisplayText() : title_;
}

// ---------------------------------------------------------------------------------------------------------
// TZivRvViews

TZivRvViews::TZivRvViews(fw::Component* owner, const TZivItemClass* itemClass) : TZivCollection(owner, itemClass) {}

TZivRVView* TZivRvViews::Add() {
    return dynamic_cast<TZivRVView*>(TZivCollection::Add());
}

TZivRVView* TZivRvViews::GetItem(int index) const {
    return dynamic_cast<TZivRVView*>(TZivCollection::GetItem(index));
}

void TZivRvViews::SetItem(int index, const TZivRVView& value) {
    TZivCollection::SetItem(index, value);
}

TZivAbstractReportView* TZivRvViews::GetOwnerReport() const {
    return dynamic_cast<TZivAbstractReportView*>(Owner());
}

void TZivRvViews::Clear() {
    TZivAbstractReportView* report = GetOwnerReport();
    if (report) {
        report->SetActiveView("");
    }
    TZivCollection::Clear();
    if (report) {
        report->ClearIndexList();
    }
}

void TZivRvViews::Assign(const fw::Persistent& source) {
    const auto* views = dynamic_cast<const TZivRvViews*>(&source);
    if (!views) {
        TZivCollection::Assign(source);
        return;
    }
    Clear();
    for (int i = 0; i < views->GetCount(); ++i) {
        Add()->Assign(*views->GetItem(i));
    }
}

// ---------------------------------------------------------------------------------------------------------
// TZivRvPrintProps

TZivRvPrintProps::TZivRvPrintProps() : printFont_(std::make_unique<fw::Font>()) {
    printFont_->SetName("Arial");
    printFont_->SetSize(10);
}

TZivRvPrintProps::~TZivRvPrintProps() = default;

void TZivRvPrintProps::SetPrintFont(const fw::Font& value) {
    printFont_->Assign(value);
}

void TZivRvPrintProps::Assign(const fw::Persistent& source) {
    const auto* props = dynamic_cast<const TZivRvPrintProps*>(&source);
    if (!props) {
        fw::Persistent::Assign(source);
        return;
    }
    autoScaleColumns_ = props->AutoScaleColumns();
    printColumnMargin_ = props->PrintColumnMargin();
    printFont_->Assign(props->PrintFont());
    printFooterLines_ = props->PrintFooterLines();
    printGridLines_ = props->PrintGridLines();
    printHeaderLines_ = props->PrintHeaderLines();
    printLineWidth_ = props->PrintLineWidth();
}

} // namespace kx::widgets
