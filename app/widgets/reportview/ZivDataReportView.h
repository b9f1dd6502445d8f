#pragma once

#include "app/widgets/reportview/ZivCustomReportView.h"
#include "framework/DateTime.h"
#include "framework/Stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The report view that holds its own data: every row is a TZivDataRvItem storing one typed value per field,
// and the rows live in the view's Items list. It fills the index's hooks: comparing two rows on a field by
// the field's data type, reading a field as a number for totals, filtering and enumerating typed rows.
//
// A row keeps its values in one block, field after field, with a size and an offset per field. A field
// whose size is 0 has no value and reads as an empty text, 0, 0.0, date 0 or false. Encodings (as the
// machine stores them, little-endian): text = the characters and a zero byte; float = 80-bit extended;
// integer = signed 32-bit; date-time = 64-bit double; Boolean = one byte 0 or 1; DWord = unsigned 32-bit.
namespace kx::widgets {

class TZivDataReportView;
class TZivDataRvItems;

class TZivDataRvField : public TZivRvField {
public:
    explicit TZivDataRvField(fw::Component* owner);

    // A different type is refused ("It is not possible to change data types while the view contains
    // data") while the report view holds rows.
    void SetDataType(TZivDRDataType value) override;
    const std::string& Format() const { return format_; }
    void SetFormat(const std::string& value) { format_ = value; }
    // A float value is turned into text by the report view's OnFormatFloat instead of by Format.
    bool FormatByEvent() const { return formatByEvent_; }
    void SetFormatByEvent(bool value) { formatByEvent_ = value; }

    TZivDataReportView* GetOwnerDataReport() const;
    // Copies DataType (through SetDataType) and Format, then the inherited attributes.
    void Assign(const fw::Persistent& source) override;
    std::string ClassName() const override { return "TZivDataRvField"; }

private:
    std::string format_;
    bool formatByEvent_ = false;
};

class TZivDataRvItem {
public:
    // A row that is not temporary and has an owner joins the owner's index; a row with a list is appended
    // to it.
    TZivDataRvItem(TZivDataReportView* owner, TZivDataRvItems* list, bool temporary);
    // A row freed outside its list's Clear leaves the index (unless temporary) and the list.
    ~TZivDataRvItem();
    TZivDataRvItem(const TZivDataRvItem&) = delete;
    TZivDataRvItem& operator=(const TZivDataRvItem&) = delete;

    TZivDataReportView* Owner() const { return owner_; }
    TZivDataRvItems* List() const { return list_; }
    bool Temporary() const { return temporary_; }

    std::string GetAsString(int32_t index) const;
    void SetAsString(int32_t index, const std::string& value);
    long double GetAsFloat(int32_t index) const;
    void SetAsFloat(int32_t index, long double value);
    int32_t GetAsInteger(int32_t index) const;
    void SetAsInteger(int32_t index, int32_t value);
    fw::TDateTime GetAsDateTime(int32_t index) const;
    void SetAsDateTime(int32_t index, fw::TDateTime value);
    bool GetAsBoolean(int32_t index) const;
    void SetAsBoolean(int32_t index, bool value);
    uint32_t GetAsDWord(int32_t index) const;
    void SetAsDWord(int32_t index, uint32_t value);
    // The stored characters when the size is at least 2, else an empty text.
    const char* GetAsPChar(int32_t index) const;
    int32_t GetFieldSize(int32_t index) const;
    void SetFieldSize(int32_t index, int32_t newSize);

    bool GetSelected() const;
    void SetSelected(bool value);

    // One row of the row stream: per field of the owner a 4-byte size and that many bytes.
    void ReadFromStream(fw::TStream& stream);
    void WriteToStream(fw::TStream& stream) const;

    void ClearData();
    void ValidateData();
    // Raises "Type mismatch" unless the field's data type is Type.
    void CheckType(int32_t index, TZivDRDataType type) const;
    // Reports the row to the index unless it is temporary.
    void Changed();

private:
    friend class TZivDataRvItems;
    friend class TZivDataReportView;
    int32_t FieldCount() const;
    // Raises "Field index out of range" unless Index names a field of the owner.
    void CheckIndex(int32_t index) const;
    TZivDRDataType FieldType(int32_t index) const;
    // The stored bytes of a field when it holds exactly Size of them, else null (no value).
    const uint8_t* ValueBytes(int32_t index, int32_t size) const;
    // The stored values without a type check; a field without a value reads 0, empty or false.
    long double ReadFloat(int32_t index) const;
    int32_t ReadInteger(int32_t index) const;
    uint32_t ReadDWord(int32_t index) const;
    fw::TDateTime ReadDateTime(int32_t index) const;
    bool ReadBoolean(int32_t index) const;
    const char* ReadPChar(int32_t index) const;
    std::string ReadString(int32_t index) const;
    // Checks the type and gives the field Size bytes to write its new value into.
    uint8_t* PrepareValue(int32_t index, TZivDRDataType type, int32_t size);
    // Takes the values of a row read from the stream: the sizes in field order and the values back to back.
    void InstallRow(std::vector<int32_t> sizes, const std::vector<uint8_t>& block);

    TZivDataReportView* owner_;
    TZivDataRvItems* list_;
    bool temporary_;
    std::vector<int32_t> sizes_;
    std::vector<int32_t> offsets_;
    std::unique_ptr<uint8_t[]> data_;
    int32_t dataSize_ = 0;
    // Bytes allocated for data_ (at least dataSize_); the bytes past dataSize_ are never read.
    int32_t dataCapacity_ = 0;
};

class TZivDataRvItems : public fw::Persistent {
public:
    explicit TZivDataRvItems(TZivDataReportView* owner);
    ~TZivDataRvItems() override;

    TZivDataReportView* Owner() const { return owner_; }
    // A new row owned by the list, announced to the index.
    TZivDataRvItem* Add();
    // Frees the rows, the last first, then empties the owner's index.
    void Clear();
    int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
    int32_t Count() const { return GetCount(); }
    TZivDataRvItem* GetItem(int32_t index) const;
    bool Clearing() const { return clearing_; }

    void SaveToStream(fw::TStream& stream) const;
    void LoadFromStream(fw::TStream& stream);
    // While the owner loads from its form: the stream kept for the owner's Loaded to parse.
    fw::TMemoryStream* PendingStream() const { return pending_.get(); }

    void Assign(const fw::Persistent& source) override;

private:
    friend class TZivDataRvItem;
    friend class TZivDataReportView;
    // Frees every row without telling the index (the caller clears it or is going).
    void FreeRowsSilently();
    // Keeps the whole block of the row stream for the owner's Loaded.
    void KeepForLoaded(fw::TStream& stream);
    // Parses and frees the kept block.
    void LoadPending();

    TZivDataReportView* owner_;
    std::vector<TZivDataRvItem*> items_;
    bool clearing_ = false;
    std::unique_ptr<fw::TMemoryStream> pending_;
};

// Sender, the row, whether to stop, and the caller's value.
using TZivDRVEnumEvent = std::function<void(fw::Object* sender, TZivDataRvItem* item, bool& stop, void* userData)>;
// Sender, the row, the filter number and whether the row passes (preset true).
using TZivDRVFilterEvent =
    std::function<void(fw::Object* sender, TZivDataRvItem* item, int32_t filterIndex, bool& include)>;
// Sender, canvas, row, view-field position and cell rectangle.
using TZivDrawDViewFieldEvent = std::function<void(fw::Object* sender, fw::Canvas& canvas, TZivDataRvItem* item,
                                                   int32_t viewFieldIndex, const fw::Rect& rect)>;
// Sender, canvas, field, view field, text flags (in and out), selected, group line, row, cell rectangle, full
// text, cut text, and whether the control still draws the cut text (preset true).
using TZivDrawDViewFieldExEvent = std::function<void(
    fw::Object* sender, fw::Canvas& canvas, TZivRvField* field, TZivRvViewField* viewField, uint32_t& textAlign,
    bool isSelected, bool isGroupLine, TZivDataRvItem* item, const fw::Rect& rect, const std::string& text,
    const std::string& truncText, bool& defaultDrawing)>;
// Sender, the field index, the value and the text to show (preset empty).
using TZivDRVFormatFloatEvent =
    std::function<void(fw::Object* sender, int32_t index, double value, std::string& result)>;

class TZivDataReportView : public TZivCustomReportView {
public:
    explicit TZivDataReportView(fw::Component* owner);
    ~TZivDataReportView() override;

    TZivDataRvItems& Items() { return *items_; }
    const TZivDataRvItems& Items() const { return *items_; }
    TZivDataRvField* GetField(int32_t index) const;

    // The control's current row, typed.
    TZivDataRvItem* GetCurrentItem() const {
        return static_cast<TZivDataRvItem*>(TZivCustomReportView::GetCurrentItem());
    }
    void SetCurrentItem(TZivDataRvItem* item) { TZivCustomReportView::SetCurrentItem(item); }

    // The typed readers stand beside the control's untyped ones (which the list calls).
    using TZivCustomReportView::GetFieldAsBoolean;
    using TZivCustomReportView::GetFieldAsDateTime;
    using TZivCustomReportView::GetFieldAsFloat;
    using TZivCustomReportView::GetFieldAsString;
    std::string GetFieldAsString(TZivDataRvItem* item, int32_t fieldIndex);
    long double GetFieldAsFloat(TZivDataRvItem* item, int32_t fieldIndex);
    fw::TDateTime GetFieldAsDateTime(TZivDataRvItem* item, int32_t fieldIndex);
    bool GetFieldAsBoolean(TZivDataRvItem* item, int32_t fieldIndex);

    bool GetHaveSelection() override;
    int32_t GetSelectionCount() override;

    const TZivDRVFilterEvent& GetOnFilter() const { return OnFilter; }
    void SetOnFilter(TZivDRVFilterEvent value) { OnFilter = std::move(value); }

    // Final: the sort keys below must compare as this does.
    int32_t DoCompareFields(void* data1, void* data2, int32_t fieldIndex) final;
    bool GetSortKeys(int32_t fieldIndex, void* const* rows, size_t count, TZivRvSortKey* keys) final;
    bool DoFilter(void* data, int32_t filterIndex) override;
    long double DoGetFieldAsFloat(void* data, int32_t fieldIndex) override;
    void DoEnumEvent(void* data, bool& stop, void* userData) override;
    std::string DoGetFieldAsString(void* data, int32_t fieldIndex) override;
    std::string DoGetGroupString(int32_t fieldIndex, TZivRvIndexGroup* group) override;
    // The typed drawing events in place of the control's.
    void DoDrawViewField(fw::Canvas& canvas, void* data, TZivRvField* field, TZivRvViewField* viewField,
                         uint32_t textAlign, bool isSelected, bool isGroupLine, int32_t viewFieldIndex,
                         const fw::Rect& rect, const std::string& text, const std::string& truncText) override;

    TZivDRVEnumEvent OnEnumerate;
    // Hide the control's untyped drawing events.
    TZivDrawDViewFieldEvent OnDrawViewField;
    TZivDrawDViewFieldExEvent OnDrawViewFieldEx;
    // Hides the core's untyped filter event: the data view filters typed rows.
    TZivDRVFilterEvent OnFilter;
    TZivDRVFormatFloatEvent OnFormatFloat;

protected:
    // The typed handler stands in for the control's.
    bool EnumerateAssigned() const override { return static_cast<bool>(OnEnumerate); }
    // Parses the row stream kept while the form loaded.
    void Loaded() override;
    // On a text field: the nearest row to the typed text becomes current. On other types the search is
    // the control's (its OnKeySearch).
    void DoKeySearch(int32_t sortColumn, const std::string& keyString) override;

private:
    std::unique_ptr<TZivDataRvItems> items_;
};

} // namespace kx::widgets
