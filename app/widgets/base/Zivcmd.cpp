/*
 * Turns keystrokes into 16-bit editing commands by looking them up in ordered tables of key
 * records, and reads and writes those tables as text. The constructor builds the built-in tables
 * from the constant arrays below. Each translating call picks a list of tables and a shift byte
 * and hands them to TranslatePrim, which runs ScanTable over the tables until one yields a
 * command. A two-key sequence or a literal key spans several calls, and state_, pendingKey_ and
 * pendingShift_ carry it between them. A lookup can therefore change the processor, and each key
 * press must be passed exactly once and in order.
 */
#include "app/widgets/base/Zivcmd.h"

#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivHelpers.h"
#include "app/widgets/base/ZivStrings.h"
#include "framework/Exception.h"
#include "framework/Format.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

namespace kx::widgets {

namespace {

using fw::VK_BACK;
using fw::VK_DELETE;
using fw::VK_DOWN;
using fw::VK_END;
using fw::VK_F2;
using fw::VK_HOME;
using fw::VK_INSERT;
using fw::VK_LEFT;
using fw::VK_NEXT;
using fw::VK_PRIOR;
using fw::VK_RETURN;
using fw::VK_RIGHT;
using fw::VK_TAB;
using fw::VK_UP;

// Short forms for the arrays below. They combine with |, so S | C is 0x02 | 0x04 = 0x06, and
// ScanTable compares a first key's shift byte for equality: a row with C alone does not match
// Ctrl+Shift.
constexpr uint8_t S = kShiftFlag;
constexpr uint8_t C = kCtrlFlag;
constexpr uint8_t A = kAltFlag;

// A one-key binding; single() narrows the key to a byte and fills in the empty second key.
struct Row {
    uint16_t key;
    uint8_t shift;
    uint16_t command;
};

// No two rows may share both key and shift, because AddCommandRec throws on a duplicate and the
// exception would leave the constructor. Several keys may share one command, as Shift+Delete and
// Ctrl+X do for ccCut.
constexpr Row kDefaultRows[] = {
    {VK_LEFT, 0, ccLeft},
    {VK_RIGHT, 0, ccRight},
    {VK_LEFT, C, ccWordLeft},
    {VK_RIGHT, C, ccWordRight},
    {VK_HOME, 0, ccHome},
    {VK_END, 0, ccEnd},
    {VK_DELETE, 0, ccDel},
    {VK_BACK, 0, ccBack},
    {VK_BACK, S, ccBack},
    {VK_PRIOR, C, ccTopOfPage},
    {VK_NEXT, C, ccBotOfPage},
    {VK_INSERT, 0, ccIns},
    {'Z', C, ccUndo},
    {VK_BACK, A, ccRestore},
    {VK_UP, 0, ccUp},
    {VK_DOWN, 0, ccDown},
    {VK_RETURN, C, ccNewLine},
    {VK_LEFT, S, ccExtendLeft},
    {VK_RIGHT, S, ccExtendRight},
    {VK_HOME, S, ccExtendHome},
    {VK_END, S, ccExtendEnd},
    {VK_LEFT, S | C, ccExtWordLeft},
    {VK_RIGHT, S | C, ccExtWordRight},
    {VK_PRIOR, S, ccExtendPgUp},
    {VK_NEXT, S, ccExtendPgDn},
    {VK_UP, S, ccExtendUp},
    {VK_DOWN, S, ccExtendDown},
    {VK_HOME, S | C, ccExtFirstPage},
    {VK_END, S | C, ccExtLastPage},
    {VK_PRIOR, S | C, ccExtTopOfPage},
    {VK_NEXT, S | C, ccExtBotOfPage},
    {VK_DELETE, S, ccCut},
    {'X', C, ccCut},
    {VK_INSERT, C, ccCopy},
    {'C', C, ccCopy},
    {VK_INSERT, S, ccPaste},
    {'V', C, ccPaste},
    {VK_PRIOR, 0, ccPrevPage},
    {VK_NEXT, 0, ccNextPage},
    {VK_HOME, C, ccFirstPage},
    {VK_END, C, ccLastPage},
    {VK_TAB, 0, ccTab},
    {VK_TAB, C, ccTab},
    {'Z', S | C, ccRedo},
};

// WordStar: every first key with Ctrl; the second key of a sequence with no modifier or Ctrl.
struct WordStarRow {
    uint8_t first;
    // Zero means that the first key alone gives the command.
    uint8_t second;
    uint16_t command;
};

// ScanTable takes the first record whose first key fits, so a letter that opens sequences, such as
// 'Q', must not also have a row with second key 0: whichever came first would hide the other.
constexpr WordStarRow kWordStarRows[] = {
    {'S', 0, ccLeft},     {'D', 0, ccRight},    {'E', 0, ccUp},         {'X', 0, ccDown},     {'R', 0, ccPrevPage},
    {'C', 0, ccNextPage}, {'W', 0, ccScrollUp}, {'Z', 0, ccScrollDown}, {'A', 0, ccWordLeft}, {'F', 0, ccWordRight},
    {'Q', 'S', ccHome},   {'Q', 'D', ccEnd},    {'G', 0, ccDel},        {'H', 0, ccBack},     {'Y', 0, ccDelLine},
    {'Q', 'Y', ccDelEol}, {'V', 0, ccIns},      {'T', 0, ccDelWord},    {'P', 0, ccCtrlChar}, {'Q', 'L', ccRestore},
};

// Some keys mean something else here than in kDefaultRows: Ctrl+Z is ccRestore instead of ccUndo,
// and Ctrl+Left is ccPageLeft instead of ccWordLeft. With both tables active, the one earlier in
// the processor's list decides.
constexpr Row kGridRows[] = {
    {VK_LEFT, 0, ccLeft},
    {VK_RIGHT, 0, ccRight},
    {VK_LEFT, C, ccPageLeft},
    {VK_RIGHT, C, ccPageRight},
    {VK_HOME, 0, ccHome},
    {VK_END, 0, ccEnd},
    {VK_DELETE, 0, ccDel},
    {VK_BACK, 0, ccBack},
    {VK_NEXT, C, ccBotOfPage},
    {VK_PRIOR, C, ccTopOfPage},
    {VK_INSERT, 0, ccIns},
    {'Z', C, ccRestore},
    {VK_UP, 0, ccUp},
    {VK_DOWN, 0, ccDown},
    {VK_LEFT, S, ccExtendLeft},
    {VK_RIGHT, S, ccExtendRight},
    {VK_HOME, S, ccExtendHome},
    {VK_END, S, ccExtendEnd},
    {VK_LEFT, S | C, ccExtWordLeft},
    {VK_RIGHT, S | C, ccExtWordRight},
    {VK_PRIOR, S, ccExtendPgUp},
    {VK_NEXT, S, ccExtendPgDn},
    {VK_UP, S, ccExtendUp},
    {VK_DOWN, S, ccExtendDown},
    {VK_HOME, S | C, ccExtFirstPage},
    {VK_END, S | C, ccExtLastPage},
    {VK_PRIOR, S | C, ccExtTopOfPage},
    {VK_NEXT, S | C, ccExtBotOfPage},
    {'X', C, ccCut},
    {'C', C, ccCopy},
    {'V', C, ccPaste},
    {VK_PRIOR, 0, ccPrevPage},
    {VK_HOME, C, ccFirstPage},
    {VK_NEXT, 0, ccNextPage},
    {VK_END, C, ccLastPage},
    {VK_UP, C, ccTopLeftCell},
    {VK_DOWN, C, ccBotRightCell},
    {VK_F2, 0, ccTableEdit},
};

// A second key of 0 is what marks a record as complete after one key; ScanTable tests exactly
// that.
TZivCmdRec single(uint16_t key, uint8_t shift, uint16_t command) {
    return {static_cast<uint8_t>(key), shift, 0, 0, command};
}

// Holding Ctrl for the second key of a sequence produces a key-down of its own. TranslatePrim uses
// this test to keep such a press from ending the sequence.
bool isModifierOrLock(uint8_t key) {
    switch (key) {
    case fw::VK_SHIFT:
    case fw::VK_CONTROL:
    case fw::VK_MENU:
    case fw::VK_CAPITAL:
    case fw::VK_NUMLOCK:
    case fw::VK_SCROLL:
        return true;
    default:
        return false;
    }
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF. Conversion goes byte by byte, so only single-byte letters change case.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Being noreturn, it lets callers go straight on after a failed check without a return of their
// own.
[[noreturn]] void ioError(const std::string& what, const std::string& fileName, int code) {
    throw fw::EInOutError(what + ": " + fileName, code);
}

} // namespace

// Shift and Ctrl held together give 0x02 | 0x04 = 0x06, the same byte that a row with S | C
// stores.
uint8_t ShiftFlagsOf(fw::ShiftState shift) {
    return static_cast<uint8_t>(((shift & fw::ssShift) ? kShiftFlag : 0) | ((shift & fw::ssCtrl) ? kCtrlFlag : 0) |
                                ((shift & fw::ssAlt) ? kAltFlag : 0));
}

TZivCommandTable::TZivCommandTable() : tableName_(GetZivStr(SZivUnknownTableName)) {}

// The limit is exclusive: the count for access to an existing record, the count plus one for an
// insertion.
void TZivCommandTable::CheckIndex(int index, int limit) const {
    if (index < 0 || index >= limit) {
        throw fw::EListError(fw::Format("List index out of bounds (%d)", {index}));
    }
}

int TZivCommandTable::AddRec(const TZivCmdRec& record) {
    records_.push_back(record);
    return GetCount() - 1;
}

void TZivCommandTable::InsertRec(int index, const TZivCmdRec& record) {
    // An index equal to the count is allowed and appends: with three records, 0 to 3 are valid.
    CheckIndex(index, GetCount() + 1);
    records_.insert(records_.begin() + index, record);
}

// Returns a copy, so a changed record has to be written back with PutCmdRec.
TZivCmdRec TZivCommandTable::GetCmdRec(int index) const {
    CheckIndex(index, GetCount());
    return records_[static_cast<size_t>(index)];
}

void TZivCommandTable::PutCmdRec(int index, const TZivCmdRec& record) {
    CheckIndex(index, GetCount());
    records_[static_cast<size_t>(index)] = record;
}

void TZivCommandTable::Delete(int index) {
    CheckIndex(index, GetCount());
    records_.erase(records_.begin() + index);
}

void TZivCommandTable::Exchange(int i, int j) {
    CheckIndex(i, GetCount());
    CheckIndex(j, GetCount());
    std::swap(records_[static_cast<size_t>(i)], records_[static_cast<size_t>(j)]);
}

void TZivCommandTable::Move(int from, int to) {
    if (from == to) {
        return;
    }
    // Both positions are checked before anything is removed, so a bad one leaves the table
    // unchanged. The target counts in the list after the removal: Move(0, 2) on A B C D deletes A,
    // leaving B C D, then inserts at 2 for B C A D.
    const TZivCmdRec record = GetCmdRec(from);
    CheckIndex(to, GetCount());
    Delete(from);
    InsertRec(to, record);
}

void TZivCommandTable::Clear() {
    records_.clear();
}

int TZivCommandTable::IndexOf(const TZivCmdRec& record) const {
    const auto it =
        std::find_if(records_.begin(), records_.end(), [&](const TZivCmdRec& r) { return r.Keys() == record.Keys(); });
    return it == records_.end() ? -1 : static_cast<int>(it - records_.begin());
}

void TZivCommandTable::LoadFromFile(const std::string& fileName) {
    // Binary mode hands the line ends to the parser unconverted. A file that cannot be opened is
    // reported before LoadFromText clears the table, so the existing records survive that error.
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        ioError("Cannot open the command table file", fileName, fw::IoFileNotFound);
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad()) {
        ioError("Cannot read the command table file", fileName, fw::IoReadError);
    }
    LoadFromText(contents.str(), fileName);
}

void TZivCommandTable::LoadFromText(std::string_view text, const std::string& fileName) {
    Clear();
    if (text.empty()) {
        ioError("The command table file is empty", fileName, fw::IoReadError);
    }
    size_t pos = text.find('\n');
    std::string name(text.substr(0, pos));
    // Strips the carriage return of a CRLF line end, which would otherwise become part of the name
    // and defeat lookups by it.
    if (!name.empty() && name.back() == '\r') {
        name.pop_back();
    }
    tableName_ = name;
    // Without a newline the whole text is the name and no records follow. That case needs its own
    // branch, since npos + 1 wraps to 0 and the name would be parsed as numbers.
    pos = pos == std::string::npos ? text.size() : pos + 1;

    // Newlines count as space here, so blank lines are skipped and the five numbers of one record
    // may be spread over several lines.
    auto skipSpace = [&] {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
            ++pos;
        }
    };
    auto badNumber = [&](size_t at) {
        const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
        ioError(
            fw::Format("Invalid numeric format on line %d of the command table file", {static_cast<long long>(line)}),
            fileName, fw::IoInvalidNumber);
    };
    while (true) {
        // Consumes trailing white space before the end test; otherwise the final newline would
        // look like the start of another record and fail as a bad number.
        skipSpace();
        if (pos >= text.size()) {
            break;
        }
        long long values[5];
        for (long long& value : values) {
            skipSpace();
            const size_t start = pos;
            if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
                ++pos;
            }
            const size_t digits = pos;
            // The limit of 11 digits keeps std::stoll within range. A longer number stops with a
            // digit still ahead, which the next test rejects because a number must be followed by
            // space or the end of the text.
            while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && pos - digits < 11) {
                ++pos;
            }
            // Also catches a text that ends in the middle of a record: no digits are found, so pos
            // stays equal to digits.
            if (pos == digits || (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])))) {
                badNumber(start);
            }
            value = std::stoll(std::string(text.substr(start, pos - start)));
            if (value < -2147483648LL || value > 2147483647LL) {
                badNumber(start);
            }
        }
        // The rest of the line is not read.
        pos = std::min(text.find('\n', pos), text.size());
        // The casts keep the low 8 bits of the keys and shifts and the low 16 of the command, so
        // 260 in a key column is stored as 4. AddRec makes no duplicate test; of two records with
        // equal keys, the earlier one is found.
        AddRec({static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]), static_cast<uint8_t>(values[2]),
                static_cast<uint8_t>(values[3]), static_cast<uint16_t>(values[4])});
    }
}

// The widths leave at least one space before each number, as bytes need at most 3 of 4 characters
// and commands at most 5 of 6; LoadFromText depends on that gap. Ctrl+Z for ccUndo becomes "  90
// 4   0   0    72". The active flag is not written.
std::string TZivCommandTable::SaveToText() const {
    std::string text = tableName_ + "\n";
    for (const TZivCmdRec& r : records_) {
        text += fw::Format("%4d%4d%4d%4d%6d\n", {r.FirstKey, r.FirstShift, r.SecondKey, r.SecondShift, r.Command});
    }
    return text;
}

void TZivCommandTable::SaveToFile(const std::string& fileName) const {
    // Written whole or not at all; a file being replaced keeps its permission bits, a new one gets 0666
    // less the umask.
    const platform::AtomicFileResult written = platform::AtomicFile::WriteFile(fileName, SaveToText());
    if (!written.Ok()) {
        throw fw::EInOutError("Cannot write the command table file: " + written.errorText, fw::IoWriteError);
    }
}

TZivCommandProcessor::TZivCommandProcessor() {
    const std::string defaultName = GetZivStr(SZivDefaultTable);
    const std::string wordStarName = GetZivStr(SZivWordStarTable);
    const std::string gridName = GetZivStr(SZivGridTable);
    // The tables must exist before any rows are added, because AddCommandRec finds them by name.
    // The three names also need different stems, or Add would rename a table and its rows would go
    // to another one.
    CreateCommandTable(defaultName, true);
    CreateCommandTable(wordStarName, false);
    CreateCommandTable(gridName, false);
    for (const Row& row : kDefaultRows) {
        AddCommandRec(defaultName, single(row.key, row.shift, row.command));
    }
    // Digit key codes equal the characters '0' to '9', and the enum reserves ten consecutive codes
    // for the markers: Ctrl+3 gives ccGotoMarker0 + 3 = 32 + 3 = 35.
    for (uint8_t digit = 0; digit < 10; ++digit) {
        AddCommandRec(defaultName, single('0' + digit, C, static_cast<uint16_t>(ccGotoMarker0 + digit)));
    }
    for (uint8_t digit = 0; digit < 10; ++digit) {
        AddCommandRec(defaultName, single('0' + digit, S | C, static_cast<uint16_t>(ccSetMarker0 + digit)));
    }
    // With kNoneOrCtrlFlag, Ctrl+Q may be followed by S or by Ctrl+S. One-key rows get a second
    // shift of 0, so they have the same form as the records made by single().
    for (const WordStarRow& row : kWordStarRows) {
        AddCommandRec(wordStarName,
                      {row.first, C, row.second, static_cast<uint8_t>(row.second ? kNoneOrCtrlFlag : 0), row.command});
    }
    // Ctrl+Q then 5 goes to marker 5; the loop after this one makes Ctrl+K then 5 set it.
    for (uint8_t digit = 0; digit < 10; ++digit) {
        AddCommandRec(wordStarName, {'Q', C, static_cast<uint8_t>('0' + digit), kNoneOrCtrlFlag,
                                     static_cast<uint16_t>(ccGotoMarker0 + digit)});
    }
    for (uint8_t digit = 0; digit < 10; ++digit) {
        AddCommandRec(wordStarName, {'K', C, static_cast<uint8_t>('0' + digit), kNoneOrCtrlFlag,
                                     static_cast<uint16_t>(ccSetMarker0 + digit)});
    }
    for (const Row& row : kGridRows) {
        AddCommandRec(gridName, single(row.key, row.shift, row.command));
    }
    ResetCommandProcessor();
}

TZivCommandProcessor::~TZivCommandProcessor() = default;

// The table must not be null. Its final name may differ from the one it came with, so callers
// should read the name back from the table.
void TZivCommandProcessor::Add(std::unique_ptr<TZivCommandTable> table) {
    std::string stem = table->TableName();
    // The last remaining character is kept even if it is a digit, so "Grid12" has the stem "Grid"
    // but "123" has the stem "1" and never becomes empty.
    while (stem.size() > 1 && std::isdigit(static_cast<unsigned char>(stem.back()))) {
        stem.pop_back();
    }
    // The stem is tested, not the full name: adding "Grid7" while "Grid" exists renames it to
    // "Grid1", or to "Grid2" if "Grid1" is taken, even though "Grid7" was free.
    if (GetCommandTableIndex(stem) >= 0) {
        for (int n = 1;; ++n) {
            const std::string candidate = stem + fw::Format("%d", {n});
            if (GetCommandTableIndex(candidate) < 0) {
                table->SetTableName(candidate);
                break;
            }
        }
    }
    tables_.push_back(std::move(table));
}

// The returned index is the new table's place at the end of the list and holds only until tables
// are exchanged or deleted.
int TZivCommandProcessor::CreateCommandTable(const std::string& name, bool active) {
    auto table = std::make_unique<TZivCommandTable>();
    table->SetTableName(name);
    table->SetActive(active);
    Add(std::move(table));
    return GetCount() - 1;
}

// The file is read before the table joins the list, so a failed load leaves the processor
// unchanged. A new table starts active, so a loaded one takes part in translation at once, behind
// all the others.
int TZivCommandProcessor::LoadCommandTable(const std::string& fileName) {
    auto table = std::make_unique<TZivCommandTable>();
    table->LoadFromFile(fileName);
    Add(std::move(table));
    return GetCount() - 1;
}

void TZivCommandProcessor::SaveCommandTable(const std::string& tableName, const std::string& fileName) const {
    // An unknown table name writes no file and raises nothing, unlike the methods that go through
    // TableNamed.
    if (const TZivCommandTable* table = GetCommandTable(tableName)) {
        table->SaveToFile(fileName);
    }
}

// Names need not be unique, since ChangeTableName and SetTable do not test them; the table
// earliest in scan order wins.
int TZivCommandProcessor::GetCommandTableIndex(const std::string& name) const {
    const std::string wanted = upper(name);
    for (size_t i = 0; i < tables_.size(); ++i) {
        if (upper(tables_[i]->TableName()) == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The processor keeps ownership. The pointer survives Exchange, which swaps only the owners, but
// not the deletion or replacement of its table.
TZivCommandTable* TZivCommandProcessor::GetCommandTable(const std::string& name) const {
    const int index = GetCommandTableIndex(name);
    return index < 0 ? nullptr : tables_[static_cast<size_t>(index)].get();
}

TZivCommandTable& TZivCommandProcessor::TableNamed(const std::string& name) const {
    TZivCommandTable* table = GetCommandTable(name);
    if (!table) {
        throw ETableNotFound();
    }
    return *table;
}

TZivCommandTable* TZivCommandProcessor::GetTable(int index) const {
    if (index < 0 || index >= GetCount()) {
        throw fw::EListError(fw::Format("List index out of bounds (%d)", {index}));
    }
    return tables_[static_cast<size_t>(index)].get();
}

// Destroys the table it replaces and, unlike Add, keeps the new one's name as given. The new table
// must not be null, because name lookups dereference the entries.
void TZivCommandProcessor::SetTable(int index, std::unique_ptr<TZivCommandTable> table) {
    if (index < 0 || index >= GetCount()) {
        throw ETableNotFound();
    }
    tables_[static_cast<size_t>(index)] = std::move(table);
}

void TZivCommandProcessor::Exchange(int i, int j) {
    // These two calls serve as range checks: a bad index throws before anything is swapped.
    GetTable(i);
    GetTable(j);
    std::swap(tables_[static_cast<size_t>(i)], tables_[static_cast<size_t>(j)]);
}

// The built-in tables go as well, and nothing but the constructor creates them.
void TZivCommandProcessor::Clear() {
    tables_.clear();
}

void TZivCommandProcessor::Delete(int index) {
    if (index < 0 || index >= GetCount()) {
        throw ETableNotFound();
    }
    tables_.erase(tables_.begin() + index);
}

void TZivCommandProcessor::DeleteCommandTable(const std::string& name) {
    const int index = GetCommandTableIndex(name);
    if (index < 0) {
        throw ETableNotFound();
    }
    Delete(index);
}

void TZivCommandProcessor::ChangeTableName(const std::string& oldName, const std::string& newName) {
    TableNamed(oldName).SetTableName(newName);
}

void TZivCommandProcessor::AddCommand(const std::string& tableName, uint8_t firstKey, uint8_t firstShift,
                                      uint8_t secondKey, uint8_t secondShift, uint16_t command) {
    AddCommandRec(tableName, {firstKey, firstShift, secondKey, secondShift, command});
}

// Duplicates are judged by the four stored bytes, not by which keys would match. A second shift of
// kNoneOrCtrlFlag and one of kCtrlFlag therefore count as different, though both accept Ctrl; the
// earlier record then wins.
void TZivCommandProcessor::AddCommandRec(const std::string& tableName, const TZivCmdRec& record) {
    TZivCommandTable& table = TableNamed(tableName);
    if (table.IndexOf(record) >= 0) {
        throw EDuplicateCommand();
    }
    table.AddRec(record);
}

void TZivCommandProcessor::DeleteCommand(const std::string& tableName, uint8_t firstKey, uint8_t firstShift,
                                         uint8_t secondKey, uint8_t secondShift) {
    TZivCommandTable& table = TableNamed(tableName);
    // The command can be 0 because IndexOf ignores it, but the shifts must be given as stored:
    // removing Ctrl+Q S from the WordStar table takes a second shift of kNoneOrCtrlFlag, not 0. A
    // missing record is ignored.
    const int index = table.IndexOf({firstKey, firstShift, secondKey, secondShift, 0});
    if (index >= 0) {
        table.Delete(index);
    }
}

int TZivCommandProcessor::GetCommandCount(const std::string& tableName) const {
    return TableNamed(tableName).GetCount();
}

void TZivCommandProcessor::SetScanPriority(std::span<const std::string> names) {
    // A position past the last table has nothing to exchange with.
    for (size_t i = 0; i < names.size() && static_cast<int>(i) < GetCount(); ++i) {
        // The index is looked up afresh each time because earlier exchanges move tables. From
        // Default, WordStar, Grid, the names Grid, WordStar first swap positions 0 and 2, giving
        // Grid, WordStar, Default; WordStar is then already at 1. An unknown name still uses up
        // its position.
        const int j = GetCommandTableIndex(names[i]);
        if (j >= 0 && j != static_cast<int>(i)) {
            Exchange(static_cast<int>(i), j);
        }
    }
}

// The list order is the scan priority. The pointers are borrowed and serve only for the
// translation under way.
std::vector<const TZivCommandTable*> TZivCommandProcessor::ActiveTables() const {
    std::vector<const TZivCommandTable*> out;
    for (const auto& table : tables_) {
        if (table->Active()) {
            out.push_back(table.get());
        }
    }
    return out;
}

std::vector<const TZivCommandTable*> TZivCommandProcessor::NamedTables(std::span<const std::string> names) const {
    std::vector<const TZivCommandTable*> out;
    for (const std::string& name : names) {
        if (const TZivCommandTable* table = GetCommandTable(name)) {
            out.push_back(table);
        }
    }
    return out;
}

uint16_t TZivCommandProcessor::Translate(const fw::Message& message) {
    return TranslatePrim(ActiveTables(), static_cast<uint8_t>(message.WParam & 0xFF), GetShiftFlags());
}

uint16_t TZivCommandProcessor::TranslateKey(uint16_t key, fw::ShiftState shift) {
    return TranslatePrim(ActiveTables(), static_cast<uint8_t>(key & 0xFF), ShiftFlagsOf(shift));
}

// Shares the sequence state with the other translating calls. Only the first key and its shift are
// remembered, not the table, so a sequence begun here can be completed by a call that scans
// different tables.
uint16_t TZivCommandProcessor::TranslateUsing(std::span<const std::string> names, const fw::Message& message) {
    return TranslatePrim(NamedTables(names), static_cast<uint8_t>(message.WParam & 0xFF), GetShiftFlags());
}

uint16_t TZivCommandProcessor::TranslateKeyUsing(std::span<const std::string> names, uint16_t key,
                                                 fw::ShiftState shift) {
    return TranslatePrim(NamedTables(names), static_cast<uint8_t>(key & 0xFF), ShiftFlagsOf(shift));
}

uint16_t TZivCommandProcessor::TranslatePrim(const std::vector<const TZivCommandTable*>& tables, uint8_t key,
                                             uint8_t shift) {
    // This test must precede the literal one: after Ctrl+P, pressing Ctrl on the way to Ctrl+A
    // must not use up the literal state. The state is left alone, and a pending sequence keeps
    // reporting ccPending.
    if (isModifierOrLock(key)) {
        return state_ == TZivProcessorState::stPartial ? ccPending : ccNotCommand;
    }
    // The key after ccCtrlChar is not looked up, so Ctrl+P then Ctrl+S yields ccNotCommand instead
    // of ccLeft, and the caller can treat it as a character. The state lasts for that one key.
    if (state_ == TZivProcessorState::stLiteral) {
        state_ = TZivProcessorState::stNone;
        return ccNotCommand;
    }
    for (const TZivCommandTable* table : tables) {
        // Zero means that the table had no match. ccPending is 255, so a first key that opens a
        // sequence also ends the search.
        if (const uint16_t command = ScanTable(*table, key, shift)) {
            return command;
        }
    }
    // The result must be taken before the state is reset. A key that fails to complete a sequence
    // is dropped rather than tried as a first key: with the WordStar table, Ctrl+Q then Ctrl+F
    // gives ccSequenceFailed, not ccWordRight.
    const uint16_t result = state_ == TZivProcessorState::stPartial ? ccSequenceFailed : ccNotCommand;
    state_ = TZivProcessorState::stNone;
    return result;
}

// Returns the command of the first fitting record, ccPending when that record needs a second key,
// or 0. Record order matters, since later records with the same keys are not reached.
uint16_t TZivCommandProcessor::ScanTable(const TZivCommandTable& table, uint8_t key, uint8_t shift) {
    for (int i = 0; i < table.GetCount(); ++i) {
        const TZivCmdRec r = table.GetCmdRec(i);
        if (state_ == TZivProcessorState::stNone) {
            if (r.FirstKey != key || r.FirstShift != shift) {
                continue;
            }
            // Only the key and shift are kept, not the record, because several sequences can share
            // this first key; the next call searches for the full match.
            if (r.SecondKey != 0) {
                state_ = TZivProcessorState::stPartial;
                pendingKey_ = key;
                pendingShift_ = shift;
                return ccPending;
            }
        } else {
            // TranslatePrim deals with stLiteral itself, so a sequence is pending here. A stored
            // 0x80 accepts a shift byte of 0 or 4 but refuses 6, Shift with Ctrl; other values
            // must be equal.
            const bool secondMatches =
                r.SecondShift == shift || (r.SecondShift == kNoneOrCtrlFlag && (shift == 0 || shift == kCtrlFlag));
            if (r.FirstKey != pendingKey_ || r.FirstShift != pendingShift_ || r.SecondKey != key || !secondMatches) {
                continue;
            }
        }
        // A completed command ends the sequence. ccCtrlChar instead arms the literal state for the
        // next key.
        state_ = r.Command == ccCtrlChar ? TZivProcessorState::stLiteral : TZivProcessorState::stNone;
        return r.Command;
    }
    return 0;
}

// Together with SetState this lets a caller save a half-typed sequence and put it back later.
void TZivCommandProcessor::GetState(TZivProcessorState& state, uint8_t& key, uint8_t& shift) const {
    state = state_;
    key = pendingKey_;
    shift = pendingShift_;
}

// Nothing is checked: with stPartial, key and shift must be the first key of the sequence and its
// exact shift byte, or no record can complete it.
void TZivCommandProcessor::SetState(TZivProcessorState state, uint8_t key, uint8_t shift) {
    state_ = state;
    pendingKey_ = key;
    pendingShift_ = shift;
}

} // namespace kx::widgets
