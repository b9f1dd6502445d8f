#pragma once

#include "framework/Messages.h"
#include "framework/Persistent.h"
#include "framework/Types.h"
#include "platform/ByteOrder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Command tables and the command processor: a key (or a two-key sequence) with its shift state maps to a
// 16-bit editing command. The processor keeps an ordered list of named tables ("Default", "WordStar" and
// "Grid" built in) and the state that two-key sequences and literal keys need.
namespace kx::widgets {

// Shift-state byte: Shift, Ctrl and Alt added together; in SecondShift, 0x80 matches no modifier or Ctrl.
constexpr uint8_t kShiftFlag = 0x02;
constexpr uint8_t kCtrlFlag = 0x04;
constexpr uint8_t kAltFlag = 0x08;
constexpr uint8_t kNoneOrCtrlFlag = 0x80;

// The shift-state byte of the framework's shift state (mouse buttons are ignored).
uint8_t ShiftFlagsOf(fw::ShiftState shift);

struct TZivCmdRec {
    uint8_t FirstKey = 0;
    uint8_t FirstShift = 0;
    uint8_t SecondKey = 0;
    uint8_t SecondShift = 0;
    uint16_t Command = 0;

    // The four key bytes read as one little-endian number: the record's identity.
    uint32_t Keys() const {
        const uint8_t keys[4] = {FirstKey, FirstShift, SecondKey, SecondShift};
        return platform::LoadLE32(keys);
    }
    friend bool operator==(const TZivCmdRec&, const TZivCmdRec&) = default;
};
static_assert(sizeof(TZivCmdRec) == 6);

// Command codes: the named commands in alphabetical order of their names.
enum : uint16_t {
    ccNone = 0,
    ccBack,
    ccBotOfPage,
    ccBotRightCell,
    ccCompleteDate,
    ccCompleteTime,
    ccCopy,
    ccCtrlChar,
    ccCut,
    ccDec,
    ccDel,
    ccDelBol,
    ccDelEol,
    ccDelLine,
    ccDelWord,
    ccDown,
    ccEnd,
    ccExtendDown,
    ccExtendEnd,
    ccExtendHome,
    ccExtendLeft,
    ccExtendPgDn,
    ccExtendPgUp,
    ccExtendRight,
    ccExtendUp,
    ccExtBotOfPage,
    ccExtFirstPage,
    ccExtLastPage,
    ccExtTopOfPage,
    ccExtWordLeft,
    ccExtWordRight,
    ccFirstPage,
    ccGotoMarker0,
    ccGotoMarker9 = ccGotoMarker0 + 9,
    ccHome,
    ccInc,
    ccIns,
    ccLastPage,
    ccLeft,
    ccNewLine,
    ccNextPage,
    ccPageLeft,
    ccPageRight,
    ccPaste,
    ccPrevPage,
    ccRedo,
    ccRestore,
    ccRight,
    ccScrollDown,
    ccScrollUp,
    ccSetMarker0,
    ccSetMarker9 = ccSetMarker0 + 9,
    ccTab,
    ccTableEdit,
    ccTopLeftCell,
    ccTopOfPage,
    ccUndo,
    ccUp,
    ccWordLeft,
    ccWordRight,
    ccChar = 249,
    ccMouse = 250,
    ccMouseMove = 251,
    ccNotCommand = 252,
    ccDblClk = 253,
    ccSequenceFailed = 254,
    ccPending = 255
};
static_assert(ccWordRight == 75);

enum class TZivProcessorState : uint8_t { stNone, stPartial, stLiteral };

using TUserCommandEvent = std::function<void(fw::Object* sender, uint16_t command)>;

class TZivCommandTable : public fw::Persistent {
public:
    TZivCommandTable();

    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    const std::string& TableName() const { return tableName_; }
    void SetTableName(const std::string& name) { tableName_ = name; }

    // Appends a copy and returns its index; no duplicate test.
    int AddRec(const TZivCmdRec& record);
    void InsertRec(int index, const TZivCmdRec& record);
    TZivCmdRec GetCmdRec(int index) const;
    void PutCmdRec(int index, const TZivCmdRec& record);
    void Delete(int index);
    void Exchange(int i, int j);
    void Move(int from, int to);
    void Clear();
    int GetCount() const { return static_cast<int>(records_.size()); }
    // The first record with the same four key bytes (the command is not compared), or -1.
    int IndexOf(const TZivCmdRec& record) const;

    // The text form: the name on the first line, then one line per record: four key bytes right-aligned
    // in 4 characters each and the command in 6. Files are written whole or not at all; errors raise
    // fw::EInOutError. Loading clears the table first and keeps what was read before an error.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;
    // The same text form in memory; fileName is the name the error messages give for where it came from.
    void LoadFromText(std::string_view text, const std::string& fileName);
    std::string SaveToText() const;

private:
    void CheckIndex(int index, int limit) const;

    bool active_ = true;
    std::vector<TZivCmdRec> records_;
    std::string tableName_;
};

class TZivCommandProcessor : public fw::Persistent {
public:
    // Holds "Default" (active, 64 rows), "WordStar" (inactive, 40) and "Grid" (inactive, 38).
    TZivCommandProcessor();
    ~TZivCommandProcessor() override;

    // Takes the table, renaming it when its name stem is taken: a stem (the name without trailing digits)
    // that no table bears as its name leaves the name as it is; otherwise the table becomes stem + "1",
    // stem + "2", ..., the first name no table bears.
    void Add(std::unique_ptr<TZivCommandTable> table);
    int CreateCommandTable(const std::string& name, bool active);
    int LoadCommandTable(const std::string& fileName);
    void SaveCommandTable(const std::string& tableName, const std::string& fileName) const;

    // The first table of that name (compared without regard to case), or null / -1.
    TZivCommandTable* GetCommandTable(const std::string& name) const;
    int GetCommandTableIndex(const std::string& name) const;
    TZivCommandTable* GetTable(int index) const;
    void SetTable(int index, std::unique_ptr<TZivCommandTable> table);
    int GetCount() const { return static_cast<int>(tables_.size()); }
    void Exchange(int i, int j);
    void Clear();
    void Delete(int index);
    void DeleteCommandTable(const std::string& name);
    void ChangeTableName(const std::string& oldName, const std::string& newName);

    void AddCommand(const std::string& tableName, uint8_t firstKey, uint8_t firstShift, uint8_t secondKey,
                    uint8_t secondShift, uint16_t command);
    void AddCommandRec(const std::string& tableName, const TZivCmdRec& record);
    void DeleteCommand(const std::string& tableName, uint8_t firstKey, uint8_t firstShift, uint8_t secondKey,
                       uint8_t secondShift);
    int GetCommandCount(const std::string& tableName) const;
    // Names[i] moves to position i (by exchange) for each name that has a table.
    void SetScanPriority(std::span<const std::string> names);

    // The command for a key-down message (key in the low byte of WParam, shift state from the keyboard
    // now), or for a key and shift state; scanning the active tables in order.
    uint16_t Translate(const fw::Message& message);
    uint16_t TranslateKey(uint16_t key, fw::ShiftState shift);
    // The same over the named tables only, in the order given, active or not.
    uint16_t TranslateUsing(std::span<const std::string> names, const fw::Message& message);
    uint16_t TranslateKeyUsing(std::span<const std::string> names, uint16_t key, fw::ShiftState shift);

    void GetState(TZivProcessorState& state, uint8_t& key, uint8_t& shift) const;
    void SetState(TZivProcessorState state, uint8_t key, uint8_t shift);
    void ResetCommandProcessor() { SetState(TZivProcessorState::stNone, 0, 0); }

private:
    TZivCommandTable& TableNamed(const std::string& name) const;
    std::vector<const TZivCommandTable*> ActiveTables() const;
    std::vector<const TZivCommandTable*> NamedTables(std::span<const std::string> names) const;
    uint16_t TranslatePrim(const std::vector<const TZivCommandTable*>& tables, uint8_t key, uint8_t shift);
    uint16_t ScanTable(const TZivCommandTable& table, uint8_t key, uint8_t shift);

    std::vector<std::unique_ptr<TZivCommandTable>> tables_;
    TZivProcessorState state_ = TZivProcessorState::stNone;
    uint8_t pendingKey_ = 0;
    uint8_t pendingShift_ = 0;
};

} // namespace kx::widgets
