// The data report view: its field class and the index hooks it fills for typed rows.
#include "app/widgets/reportview/ZivDataReportView.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/reportview/ZivRvIndex.h"
#include "framework/Exception.h"
#include "framework/FloatFormat.h"
#include "framework/Font.h"
#include "framework/Text.h"

#include <cmath>
#include <utility>

namespace kx::widgets {

namespace {

// -1, 0 or 1 for two numbers; NaN stands before every number and equals NaN, so that the order stays
// consistent whatever the values.
template <class T> int32_t CompareNumbers(T a, T b) {
    // Plain < and > would find NaN equal to every number, so 1 and 2 would both equal NaN while
    // differing from each other, and a sort could not rely on the result. Here NaN against 5 gives
    // -1, 5 against NaN gives 1, and two NaNs give 0.
    const bool aNaN = std::isnan(a);
    const bool bNaN = std::isnan(b);
    if (aNaN || bNaN) {
        return aNaN == bNaN ? 0 : (aNaN ? -1 : 1);
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

// For types that have no NaN. Comparing instead of subtracting keeps the sign right at the ends of
// the range: unsigned 1 minus 2 would wrap to a huge positive number, while this gives -1. For
// booleans, false comes before true.
template <class T> int32_t CompareValues(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TZivDataRvField

TZivDataRvField::TZivDataRvField(fw::Component* owner) : TZivRvField(owner) {}

// Null when the field has no owner report or the owner is another kind of report view; callers
// must check.
TZivDataReportView* TZivDataRvField::GetOwnerDataReport() const {
    return dynamic_cast<TZivDataReportView*>(GetOwnerReport());
}

// Setting the type a field already has is accepted even while rows exist; only a real change is
// refused then, as the rows' values are read according to this type.
void TZivDataRvField::SetDataType(TZivDRDataType value) {
    if (value == DataType()) {
        return;
    }
    // A field outside a data report view has no rows to protect, so its type can change freely.
    if (const TZivDataReportView* report = GetOwnerDataReport(); report && report->Items().Count() > 0) {
        throw fw::Exception("It is not possible to change data types while the view contains data");
    }
    StoreDataType(value);
}

// The type goes first because SetDataType may throw: a refused change then leaves the format and
// the base properties as they were. A source of another class gives only what the base class can
// copy.
void TZivDataRvField::Assign(const fw::Persistent& source) {
    if (const auto* field = dynamic_cast<const TZivDataRvField*>(&source)) {
        SetDataType(field->DataType());
        format_ = field->format_;
    }
    TZivRvField::Assign(source);
}

// ---------------------------------------------------------------------------------------------------------
// TZivDataReportView

TZivDataReportView::TZivDataReportView(fw::Component* owner)
    : TZivCustomReportView(owner, ItemClassOf<TZivDataRvField>()), items_(std::make_unique<TZivDataRvItems>(this)) {}

// Both cleanup steps belong in this body: items_ still exists here and is destroyed only after the
// body ends, followed by the base class.
TZivDataReportView::~TZivDataReportView() {
    ReleaseFocus();
    // The rows go without telling the index one by one; the index then forgets them all at once, without
    // calling any hook of a view that is going.
    items_->FreeRowsSilently();
    TeardownIndexState(IndexState());
}

// Never returns null: a missing field or one of another class raises instead, so the other methods
// use the result unchecked.
TZivDataRvField* TZivDataReportView::GetField(int32_t index) const {
    auto* field = dynamic_cast<TZivDataRvField*>(TZivAbstractReportView::GetField(index));
    if (!field) {
        throw fw::EConvertError("The field is not a data field");
    }
    return field;
}

std::string TZivDataReportView::GetFieldAsString(TZivDataRvItem* item, int32_t fieldIndex) {
    return item->GetAsString(fieldIndex);
}

long double TZivDataReportView::GetFieldAsFloat(TZivDataRvItem* item, int32_t fieldIndex) {
    return item->GetAsFloat(fieldIndex);
}

fw::TDateTime TZivDataReportView::GetFieldAsDateTime(TZivDataRvItem* item, int32_t fieldIndex) {
    return item->GetAsDateTime(fieldIndex);
}

bool TZivDataReportView::GetFieldAsBoolean(TZivDataRvItem* item, int32_t fieldIndex) {
    return item->GetAsBoolean(fieldIndex);
}

// The local handler takes the place of OnEnumerate for one pass and sets stop at the first
// selected row, so a large selection costs no more than a small one. The flag is declared before
// the swap and therefore outlives the handler that refers to it.
bool TZivDataReportView::GetHaveSelection() {
    bool found = false;
    HandlerSwap<TZivDRVEnumEvent> swap(OnEnumerate, [&found](fw::Object*, TZivDataRvItem*, bool& stop, void*) {
        found = true;
        stop = true;
    });
    EnumerateSelected(nullptr);
    return found;
}

// Unlike GetHaveSelection, the handler leaves stop alone, so the pass runs through the whole
// selection.
int32_t TZivDataReportView::GetSelectionCount() {
    int32_t count = 0;
    HandlerSwap<TZivDRVEnumEvent> swap(OnEnumerate, [&count](fw::Object*, TZivDataRvItem*, bool&, void*) { ++count; });
    EnumerateSelected(nullptr);
    return count;
}

// The field's type picks both the read method and the comparison. GetSortKeys reads the values
// with the same methods; a type added or changed here must be changed there too, or the two orders
// drift apart.
int32_t TZivDataReportView::DoCompareFields(void* data1, void* data2, int32_t fieldIndex) {
    const auto* item1 = static_cast<const TZivDataRvItem*>(data1);
    const auto* item2 = static_cast<const TZivDataRvItem*>(data2);
    switch (GetField(fieldIndex)->DataType()) {
    case TZivDRDataType::dtString:
        return CompareTextNoCase(item1->ReadPChar(fieldIndex), item2->ReadPChar(fieldIndex));
    case TZivDRDataType::dtFloat:
        return CompareNumbers(item1->ReadFloat(fieldIndex), item2->ReadFloat(fieldIndex));
    case TZivDRDataType::dtDateTime:
        return CompareNumbers(item1->ReadDateTime(fieldIndex), item2->ReadDateTime(fieldIndex));
    case TZivDRDataType::dtInteger:
        return CompareValues(item1->ReadInteger(fieldIndex), item2->ReadInteger(fieldIndex));
    case TZivDRDataType::dtBoolean:
        return CompareValues(item1->ReadBoolean(fieldIndex), item2->ReadBoolean(fieldIndex));
    case TZivDRDataType::dtDWord:
        return CompareValues(item1->ReadDWord(fieldIndex), item2->ReadDWord(fieldIndex));
    }
    throw fw::Exception("Unsupported datatype");
}

// Fills one key per row, in the order of the rows. On false the keys are incomplete and must not
// be used.
bool TZivDataReportView::GetSortKeys(int32_t fieldIndex, void* const* rows, size_t count, TZivRvSortKey* keys) {
    const TZivDRDataType type = GetField(fieldIndex)->DataType();
    for (size_t i = 0; i < count; ++i) {
        TZivRvSortKey& key = keys[i];
        // Clearing first means no earlier content of the array survives, and a null row keeps the
        // default key.
        key = TZivRvSortKey{};
        const auto* item = static_cast<const TZivDataRvItem*>(rows[i]);
        if (item == nullptr) {
            continue;
        }
        switch (type) {
        case TZivDRDataType::dtString:
            key.text = item->ReadPChar(fieldIndex);
            key.prefix = TextSortPrefix(key.text);
            break;
        case TZivDRDataType::dtFloat:
            key.number = item->ReadFloat(fieldIndex);
            break;
        case TZivDRDataType::dtDateTime:
            key.number = item->ReadDateTime(fieldIndex);
            break;
        case TZivDRDataType::dtInteger:
            key.number = item->ReadInteger(fieldIndex);
            break;
        case TZivDRDataType::dtBoolean:
            key.number = item->ReadBoolean(fieldIndex) ? 1 : 0;
            break;
        case TZivDRDataType::dtDWord:
            key.number = item->ReadDWord(fieldIndex);
            break;
        default:
            return false;
        }
    }
    return true;
}

// A negative index means no filter, so the row is kept. From 0 up a handler is required; include
// starts as true, so a handler that leaves it alone keeps the row.
bool TZivDataReportView::DoFilter(void* data, int32_t filterIndex) {
    if (Designing()) {
        return true;
    }
    bool include = true;
    if (filterIndex >= 0) {
        if (!OnFilter) {
            throw EOnFilterNotAsgnd(30383);
        }
        OnFilter(this, static_cast<TZivDataRvItem*>(data), filterIndex, include);
    }
    return include;
}

long double TZivDataReportView::DoGetFieldAsFloat(void* data, int32_t fieldIndex) {
    return static_cast<TZivDataRvItem*>(data)->GetAsFloat(fieldIndex);
}

void TZivDataReportView::DoEnumEvent(void* data, bool& stop, void* userData) {
    if (OnEnumerate) {
        OnEnumerate(this, static_cast<TZivDataRvItem*>(data), stop, userData);
    }
}

std::string TZivDataReportView::DoGetFieldAsString(void* data, int32_t fieldIndex) {
    return static_cast<TZivDataRvItem*>(data)->GetAsString(fieldIndex);
}

// The text of a group is the field's total over that group, written in the field's own format.
std::string TZivDataReportView::DoGetGroupString(int32_t fieldIndex, TZivRvIndexGroup* group) {
    return fw::FormatFloat(GetField(fieldIndex)->Format(), Total(group, fieldIndex));
}

// OnDrawViewFieldEx takes precedence; OnDrawViewField is called only when the former is
// unassigned, and then no text is drawn here.
void TZivDataReportView::DoDrawViewField(fw::Canvas& canvas, void* data, TZivRvField* field, TZivRvViewField* viewField,
                                         uint32_t textAlign, bool isSelected, bool isGroupLine, int32_t viewFieldIndex,
                                         const fw::Rect& rect, const std::string& text, const std::string& truncText) {
    // The handlers may change the canvas font: it is put back afterwards, also when one raises.
    struct RestoreFont {
        fw::Canvas& canvas;
        fw::Font font;
        ~RestoreFont() { canvas.SetFont(font); }
    } restore{canvas, {}};
    restore.font.Assign(canvas.GetFont());
    auto* item = static_cast<TZivDataRvItem*>(data);
    if (OnDrawViewFieldEx) {
        // The handler must clear this to suppress the standard text, for instance after drawing
        // its own.
        bool defaultDrawing = true;
        OnDrawViewFieldEx(this, canvas, field, viewField, textAlign, isSelected, isGroupLine, item, rect, text,
                          truncText, defaultDrawing);
        if (defaultDrawing) {
            fw::Rect r = rect;
            canvas.DrawText(truncText, r, textAlign);
        }
    } else if (OnDrawViewField) {
        OnDrawViewField(this, canvas, item, viewFieldIndex, rect);
    }
}

// The nearest-row search serves string columns only. The range tests stand before GetField, which
// raises for an index without a data field.
void TZivDataReportView::DoKeySearch(int32_t sortColumn, const std::string& keyString) {
    if (sortColumn < 0 || sortColumn >= FieldCount() || GetField(sortColumn)->DataType() != TZivDRDataType::dtString) {
        TZivCustomReportView::DoKeySearch(sortColumn, keyString);
        return;
    }
    // A row that never joins the index, holding only the typed text: the index finds where it would stand.
    TZivDataRvItem probe(this, nullptr, true);
    probe.SetAsString(sortColumn, keyString);
    // The probe lives on the stack and is gone on return, so its address must not be kept.
    GotoNearest(&probe);
}

// The pending rows wait until the base class has finished its own loading.
void TZivDataReportView::Loaded() {
    TZivCustomReportView::Loaded();
    items_->LoadPending();
}

} // namespace kx::widgets
