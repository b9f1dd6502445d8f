// Command tables and the command processor: the built-in tables, translation of keys and two-key
// sequences, literal keys, table naming and lookups, errors, and command-table text files.
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/Zivcmd.h"
#include "framework/Exception.h"
#include "framework/Input.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kx::widgets {
namespace {

using fw::ShiftState;

// These are the framework's shift-state flags, as the Translate calls take them. Table rows store
// their own one-byte flags instead, such as kCtrlFlag, so the two sets must not be mixed. kNone is
// zero and adds nothing when states are joined with a bitwise or.
constexpr ShiftState kNone = 0;
constexpr ShiftState kShift = fw::ssShift;
constexpr ShiftState kCtrl = fw::ssCtrl;
constexpr ShiftState kAlt = fw::ssAlt;

// Binary mode keeps line ends as they are on disk, so results can be compared byte for byte. A
// file that cannot be opened reads as an empty string, not as an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces any earlier contents. The stream is a temporary, so it is flushed and closed when the
// statement ends and the code under test can open the file at once. Binary mode writes "\r\n" and
// "\n" exactly as given.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// One keystroke and the command it must translate to. The order within a list matters, because an
// earlier key can leave a sequence pending for the next one.
struct Key {
    uint16_t key;
    ShiftState shift;
    uint16_t expected;
};

// Feeds the keys to one processor without resetting it, so pending state carries from key to key;
// the caller resets between lists. A mismatch is reported with the key's position and the
// remaining keys still run.
void expectSequence(TZivCommandProcessor& processor, const std::vector<Key>& keys, const char* name) {
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(processor.TranslateKey(keys[i].key, keys[i].shift), keys[i].expected) << name << ", key " << i;
    }
}

TEST(CommandTablesTest, TheBuiltInTablesHoldTheirRowsInOrder) {
    TZivCommandProcessor processor;
    // A wrong count ends the test here, since the indexed lookups below would throw for a table
    // that is not there.
    ASSERT_EQ(processor.GetCount(), 3);
    EXPECT_EQ(processor.GetTable(0)->TableName(), "Default");
    EXPECT_EQ(processor.GetTable(1)->TableName(), "WordStar");
    EXPECT_EQ(processor.GetTable(2)->TableName(), "Grid");
    // A new processor starts with only "Default" active. The other tests rely on this and switch
    // further tables on themselves, or name them in the call.
    EXPECT_TRUE(processor.GetTable(0)->Active());
    EXPECT_FALSE(processor.GetTable(1)->Active());
    EXPECT_FALSE(processor.GetTable(2)->Active());
    EXPECT_EQ(processor.GetCommandCount("Default"), 64);
    EXPECT_EQ(processor.GetCommandCount("WordStar"), 40);
    EXPECT_EQ(processor.GetCommandCount("Grid"), 38);

    // Every built-in row in table order: first key and its shift state, second key and its shift state
    // (0 for single-key rows, 0x80 "no modifier or Ctrl" for two-key rows), command. Key codes and shift
    // bytes are spelled out here rather than taken from the code under test.
    constexpr uint8_t kBack = 8, kTab = 9, kEnter = 13, kPageUp = 33, kPageDown = 34, kEnd = 35, kHome = 36, kLeft = 37,
                      kUp = 38, kRight = 39, kDown = 40, kInsert = 45, kDelete = 46, kF2 = 113;
    // These are the stored shift bytes, one bit per modifier; kSC is Shift and Ctrl together, 0x02
    // + 0x04 = 0x06.
    constexpr uint8_t kS = 0x02, kC = 0x04, kA = 0x08, kSC = 0x06, kNoneOrCtrl = 0x80;
    struct Row {
        const char* table;
        uint8_t firstKey;
        uint8_t firstShift;
        uint8_t secondKey;
        uint8_t secondShift;
        uint16_t command;
    };
    // The order within each table is part of what is checked: a row's expected index is the number
    // of rows of the same table listed before it. Moving a row here fails the comparison even when
    // the set of keys is unchanged.
    const Row rows[] = {
        {"Default", kLeft, 0, 0, 0, ccLeft},
        {"Default", kRight, 0, 0, 0, ccRight},
        {"Default", kLeft, kC, 0, 0, ccWordLeft},
        {"Default", kRight, kC, 0, 0, ccWordRight},
        {"Default", kHome, 0, 0, 0, ccHome},
        {"Default", kEnd, 0, 0, 0, ccEnd},
        {"Default", kDelete, 0, 0, 0, ccDel},
        {"Default", kBack, 0, 0, 0, ccBack},
        {"Default", kBack, kS, 0, 0, ccBack},
        {"Default", kPageUp, kC, 0, 0, ccTopOfPage},
        {"Default", kPageDown, kC, 0, 0, ccBotOfPage},
        {"Default", kInsert, 0, 0, 0, ccIns},
        {"Default", 'Z', kC, 0, 0, ccUndo},
        {"Default", kBack, kA, 0, 0, ccRestore},
        {"Default", kUp, 0, 0, 0, ccUp},
        {"Default", kDown, 0, 0, 0, ccDown},
        {"Default", kEnter, kC, 0, 0, ccNewLine},
        {"Default", kLeft, kS, 0, 0, ccExtendLeft},
        {"Default", kRight, kS, 0, 0, ccExtendRight},
        {"Default", kHome, kS, 0, 0, ccExtendHome},
        {"Default", kEnd, kS, 0, 0, ccExtendEnd},
        {"Default", kLeft, kSC, 0, 0, ccExtWordLeft},
        {"Default", kRight, kSC, 0, 0, ccExtWordRight},
        {"Default", kPageUp, kS, 0, 0, ccExtendPgUp},
        {"Default", kPageDown, kS, 0, 0, ccExtendPgDn},
        {"Default", kUp, kS, 0, 0, ccExtendUp},
        {"Default", kDown, kS, 0, 0, ccExtendDown},
        {"Default", kHome, kSC, 0, 0, ccExtFirstPage},
        {"Default", kEnd, kSC, 0, 0, ccExtLastPage},
        {"Default", kPageUp, kSC, 0, 0, ccExtTopOfPage},
        {"Default", kPageDown, kSC, 0, 0, ccExtBotOfPage},
        {"Default", kDelete, kS, 0, 0, ccCut},
        {"Default", 'X', kC, 0, 0, ccCut},
        {"Default", kInsert, kC, 0, 0, ccCopy},
        {"Default", 'C', kC, 0, 0, ccCopy},
        {"Default", kInsert, kS, 0, 0, ccPaste},
        {"Default", 'V', kC, 0, 0, ccPaste},
        {"Default", kPageUp, 0, 0, 0, ccPrevPage},
        {"Default", kPageDown, 0, 0, 0, ccNextPage},
        {"Default", kHome, kC, 0, 0, ccFirstPage},
        {"Default", kEnd, kC, 0, 0, ccLastPage},
        {"Default", kTab, 0, 0, 0, ccTab},
        {"Default", kTab, kC, 0, 0, ccTab},
        {"Default", 'Z', kSC, 0, 0, ccRedo},
        {"Default", '0', kC, 0, 0, ccGotoMarker0},
        {"Default", '1', kC, 0, 0, ccGotoMarker0 + 1},
        {"Default", '2', kC, 0, 0, ccGotoMarker0 + 2},
        {"Default", '3', kC, 0, 0, ccGotoMarker0 + 3},
        {"Default", '4', kC, 0, 0, ccGotoMarker0 + 4},
        {"Default", '5', kC, 0, 0, ccGotoMarker0 + 5},
        {"Default", '6', kC, 0, 0, ccGotoMarker0 + 6},
        {"Default", '7', kC, 0, 0, ccGotoMarker0 + 7},
        {"Default", '8', kC, 0, 0, ccGotoMarker0 + 8},
        {"Default", '9', kC, 0, 0, ccGotoMarker0 + 9},
        {"Default", '0', kSC, 0, 0, ccSetMarker0},
        {"Default", '1', kSC, 0, 0, ccSetMarker0 + 1},
        {"Default", '2', kSC, 0, 0, ccSetMarker0 + 2},
        {"Default", '3', kSC, 0, 0, ccSetMarker0 + 3},
        {"Default", '4', kSC, 0, 0, ccSetMarker0 + 4},
        {"Default", '5', kSC, 0, 0, ccSetMarker0 + 5},
        {"Default", '6', kSC, 0, 0, ccSetMarker0 + 6},
        {"Default", '7', kSC, 0, 0, ccSetMarker0 + 7},
        {"Default", '8', kSC, 0, 0, ccSetMarker0 + 8},
        {"Default", '9', kSC, 0, 0, ccSetMarker0 + 9},
        {"WordStar", 'S', kC, 0, 0, ccLeft},
        {"WordStar", 'D', kC, 0, 0, ccRight},
        {"WordStar", 'E', kC, 0, 0, ccUp},
        {"WordStar", 'X', kC, 0, 0, ccDown},
        {"WordStar", 'R', kC, 0, 0, ccPrevPage},
        {"WordStar", 'C', kC, 0, 0, ccNextPage},
        {"WordStar", 'W', kC, 0, 0, ccScrollUp},
        {"WordStar", 'Z', kC, 0, 0, ccScrollDown},
        {"WordStar", 'A', kC, 0, 0, ccWordLeft},
        {"WordStar", 'F', kC, 0, 0, ccWordRight},
        {"WordStar", 'Q', kC, 'S', kNoneOrCtrl, ccHome},
        {"WordStar", 'Q', kC, 'D', kNoneOrCtrl, ccEnd},
        {"WordStar", 'G', kC, 0, 0, ccDel},
        {"WordStar", 'H', kC, 0, 0, ccBack},
        {"WordStar", 'Y', kC, 0, 0, ccDelLine},
        {"WordStar", 'Q', kC, 'Y', kNoneOrCtrl, ccDelEol},
        {"WordStar", 'V', kC, 0, 0, ccIns},
        {"WordStar", 'T', kC, 0, 0, ccDelWord},
        {"WordStar", 'P', kC, 0, 0, ccCtrlChar},
        {"WordStar", 'Q', kC, 'L', kNoneOrCtrl, ccRestore},
        {"WordStar", 'Q', kC, '0', kNoneOrCtrl, ccGotoMarker0},
        {"WordStar", 'Q', kC, '1', kNoneOrCtrl, ccGotoMarker0 + 1},
        {"WordStar", 'Q', kC, '2', kNoneOrCtrl, ccGotoMarker0 + 2},
        {"WordStar", 'Q', kC, '3', kNoneOrCtrl, ccGotoMarker0 + 3},
        {"WordStar", 'Q', kC, '4', kNoneOrCtrl, ccGotoMarker0 + 4},
        {"WordStar", 'Q', kC, '5', kNoneOrCtrl, ccGotoMarker0 + 5},
        {"WordStar", 'Q', kC, '6', kNoneOrCtrl, ccGotoMarker0 + 6},
        {"WordStar", 'Q', kC, '7', kNoneOrCtrl, ccGotoMarker0 + 7},
        {"WordStar", 'Q', kC, '8', kNoneOrCtrl, ccGotoMarker0 + 8},
        {"WordStar", 'Q', kC, '9', kNoneOrCtrl, ccGotoMarker0 + 9},
        {"WordStar", 'K', kC, '0', kNoneOrCtrl, ccSetMarker0},
        {"WordStar", 'K', kC, '1', kNoneOrCtrl, ccSetMarker0 + 1},
        {"WordStar", 'K', kC, '2', kNoneOrCtrl, ccSetMarker0 + 2},
        {"WordStar", 'K', kC, '3', kNoneOrCtrl, ccSetMarker0 + 3},
        {"WordStar", 'K', kC, '4', kNoneOrCtrl, ccSetMarker0 + 4},
        {"WordStar", 'K', kC, '5', kNoneOrCtrl, ccSetMarker0 + 5},
        {"WordStar", 'K', kC, '6', kNoneOrCtrl, ccSetMarker0 + 6},
        {"WordStar", 'K', kC, '7', kNoneOrCtrl, ccSetMarker0 + 7},
        {"WordStar", 'K', kC, '8', kNoneOrCtrl, ccSetMarker0 + 8},
        {"WordStar", 'K', kC, '9', kNoneOrCtrl, ccSetMarker0 + 9},
        {"Grid", kLeft, 0, 0, 0, ccLeft},
        {"Grid", kRight, 0, 0, 0, ccRight},
        {"Grid", kLeft, kC, 0, 0, ccPageLeft},
        {"Grid", kRight, kC, 0, 0, ccPageRight},
        {"Grid", kHome, 0, 0, 0, ccHome},
        {"Grid", kEnd, 0, 0, 0, ccEnd},
        {"Grid", kDelete, 0, 0, 0, ccDel},
        {"Grid", kBack, 0, 0, 0, ccBack},
        {"Grid", kPageDown, kC, 0, 0, ccBotOfPage},
        {"Grid", kPageUp, kC, 0, 0, ccTopOfPage},
        {"Grid", kInsert, 0, 0, 0, ccIns},
        {"Grid", 'Z', kC, 0, 0, ccRestore},
        {"Grid", kUp, 0, 0, 0, ccUp},
        {"Grid", kDown, 0, 0, 0, ccDown},
        {"Grid", kLeft, kS, 0, 0, ccExtendLeft},
        {"Grid", kRight, kS, 0, 0, ccExtendRight},
        {"Grid", kHome, kS, 0, 0, ccExtendHome},
        {"Grid", kEnd, kS, 0, 0, ccExtendEnd},
        {"Grid", kLeft, kSC, 0, 0, ccExtWordLeft},
        {"Grid", kRight, kSC, 0, 0, ccExtWordRight},
        {"Grid", kPageUp, kS, 0, 0, ccExtendPgUp},
        {"Grid", kPageDown, kS, 0, 0, ccExtendPgDn},
        {"Grid", kUp, kS, 0, 0, ccExtendUp},
        {"Grid", kDown, kS, 0, 0, ccExtendDown},
        {"Grid", kHome, kSC, 0, 0, ccExtFirstPage},
        {"Grid", kEnd, kSC, 0, 0, ccExtLastPage},
        {"Grid", kPageUp, kSC, 0, 0, ccExtTopOfPage},
        {"Grid", kPageDown, kSC, 0, 0, ccExtBotOfPage},
        {"Grid", 'X', kC, 0, 0, ccCut},
        {"Grid", 'C', kC, 0, 0, ccCopy},
        {"Grid", 'V', kC, 0, 0, ccPaste},
        {"Grid", kPageUp, 0, 0, 0, ccPrevPage},
        {"Grid", kHome, kC, 0, 0, ccFirstPage},
        {"Grid", kPageDown, 0, 0, 0, ccNextPage},
        {"Grid", kEnd, kC, 0, 0, ccLastPage},
        {"Grid", kUp, kC, 0, 0, ccTopLeftCell},
        {"Grid", kDown, kC, 0, 0, ccBotRightCell},
        {"Grid", kF2, 0, 0, 0, ccTableEdit},
    };
    // A row dropped or added by mistake stops the build: the three tables hold 142 rows together.
    // The split between the tables is checked at the end of the test.
    static_assert(std::size(rows) == 64 + 40 + 38);

    // Counts the rows met so far for each table. A name seen for the first time starts at zero, so
    // the value before the increment is the row's zero-based index, while the trace message counts
    // from one.
    std::map<std::string, int> rowsSeen;
    for (const Row& row : rows) {
        const int index = rowsSeen[row.table]++;
        SCOPED_TRACE(std::string(row.table) + " row " + std::to_string(index + 1));
        const TZivCommandTable* table = processor.GetCommandTable(row.table);
        // The two assertions guard the dereference and the indexed read that follow.
        ASSERT_NE(table, nullptr);
        ASSERT_LT(index, table->GetCount());
        EXPECT_EQ(table->GetCmdRec(index),
                  (TZivCmdRec{row.firstKey, row.firstShift, row.secondKey, row.secondShift, row.command}));

        // The row is what the table's keys translate to: nothing earlier in the table hides it.
        const ShiftState shift = ((row.firstShift & kS) != 0 ? kShift : kNone) |
                                 ((row.firstShift & kC) != 0 ? kCtrl : kNone) |
                                 ((row.firstShift & kA) != 0 ? kAlt : kNone);
        // Naming a single table keeps the other two out of the result and also reaches "WordStar"
        // and "Grid", which are not active here.
        const std::vector<std::string> only = {row.table};
        // Drops a prefix that a failed row may have left pending; otherwise the next row's first
        // key would be taken as the second key of that sequence.
        processor.ResetCommandProcessor();
        // A second key of zero marks a single-key row, which must give its command at once. A
        // two-key row must first answer ccPending: in "WordStar", Ctrl+Q is pending and a
        // following S gives ccHome. The second key is sent without a modifier, which the 0x80 byte
        // accepts.
        if (row.secondKey == 0) {
            EXPECT_EQ(processor.TranslateKeyUsing(only, row.firstKey, shift), row.command);
        } else {
            EXPECT_EQ(processor.TranslateKeyUsing(only, row.firstKey, shift), ccPending);
            EXPECT_EQ(processor.TranslateKeyUsing(only, row.secondKey, kNone), row.command);
        }
    }
    processor.ResetCommandProcessor();
    // Comparing whole maps also catches a row filed under the wrong or a misspelt table name,
    // which the total of 142 would not show.
    EXPECT_EQ(rowsSeen, (std::map<std::string, int>{{"Default", 64}, {"WordStar", 40}, {"Grid", 38}}));
}

TEST(CommandTablesTest, TheTablesDifferWhereTheyLookAlike) {
    struct Case {
        const char* table;
        uint16_t key;
        ShiftState shift;
        uint16_t command;
    };
    // The same chord can mean different things: Ctrl+Z is ccUndo in "Default" but ccRestore in
    // "Grid", and Ctrl+Left moves by a word in one and by a page in the other. Shift+Backspace has
    // a row in "Default" and none in "Grid", so there it gives ccNotCommand.
    const std::vector<Case> cases = {
        {"Default", 'Z', kCtrl, ccUndo},
        {"Default", fw::VK_BACK, kAlt, ccRestore},
        {"Default", fw::VK_BACK, kShift, ccBack},
        {"Default", fw::VK_LEFT, kCtrl, ccWordLeft},
        {"Default", 'Z', kShift | kCtrl, ccRedo},
        {"Default", fw::VK_RETURN, kCtrl, ccNewLine},
        {"Grid", 'Z', kCtrl, ccRestore},
        {"Grid", fw::VK_LEFT, kCtrl, ccPageLeft},
        {"Grid", fw::VK_RIGHT, kCtrl, ccPageRight},
        {"Grid", fw::VK_BACK, kShift, ccNotCommand},
        {"WordStar", 'S', kCtrl, ccLeft},
        {"WordStar", 'C', kCtrl, ccNextPage},
    };
    for (const Case& c : cases) {
        // A new processor for each case means no pending sequence can pass from one case to the
        // next.
        TZivCommandProcessor processor;
        const std::vector<std::string> names = {c.table};
        EXPECT_EQ(processor.TranslateKeyUsing(names, c.key, c.shift), c.command) << c.table << " " << c.key;
    }
}

TEST(CommandProcessorTest, TwoKeySequencesAndLiteralKeysUnderWordStar) {
    TZivCommandProcessor processor;
    // "Default" stays active as well and stands first in the list, so a chord that both tables
    // hold goes to "Default".
    processor.GetCommandTable("WordStar")->SetActive(true);
    // A finished or failed sequence must leave nothing behind. After Ctrl+Q, S a second S is no
    // command, and after the refused Ctrl+Q, Shift+S the chord Ctrl+S is ccLeft again. Modifier
    // keys alone neither complete nor break a sequence. Ctrl+P makes the next real key literal:
    // Shift does not use it up, the first Ctrl+S gives ccNotCommand, and the second is ccLeft once
    // more.
    const std::vector<std::pair<const char*, std::vector<Key>>> sequences = {
        {"Ctrl+Q, S", {{'Q', kCtrl, ccPending}, {'S', kNone, ccHome}, {'S', kNone, ccNotCommand}}},
        {"Ctrl+Q, Ctrl+S", {{'Q', kCtrl, ccPending}, {'S', kCtrl, ccHome}}},
        {"Ctrl+Q, Shift+S", {{'Q', kCtrl, ccPending}, {'S', kShift, ccSequenceFailed}, {'S', kCtrl, ccLeft}}},
        // After the failed sequence Ctrl+Z is "Default"'s undo: that table comes first in the list.
        {"Ctrl+Q, Z", {{'Q', kCtrl, ccPending}, {'Z', kNone, ccSequenceFailed}, {'Z', kCtrl, ccUndo}}},
        {"modifiers between",
         {{'Q', kCtrl, ccPending},
          {fw::VK_SHIFT, kShift, ccPending},
          {fw::VK_CONTROL, kCtrl, ccPending},
          {fw::VK_CAPITAL, kNone, ccPending},
          {'Y', kCtrl, ccDelEol}}},
        {"Ctrl+K, 3", {{'K', kCtrl, ccPending}, {'3', kNone, ccSetMarker0 + 3}}},
        {"literal",
         {{'P', kCtrl, ccCtrlChar},
          {fw::VK_SHIFT, kShift, ccNotCommand},
          {'S', kCtrl, ccNotCommand},
          {'S', kCtrl, ccLeft}}},
        {"Default still active", {{fw::VK_HOME, kNone, ccHome}, {'A', kNone, ccNotCommand}}},
    };
    for (const auto& [name, keys] : sequences) {
        // The lists share one processor, so each needs a clean start even if the list before it
        // failed halfway.
        processor.ResetCommandProcessor();
        expectSequence(processor, keys, name);
    }
    processor.ResetCommandProcessor();
    // The result is not needed; the call only leaves the processor waiting for a second key, which
    // GetState then reports through its reference arguments.
    processor.TranslateKey('Q', kCtrl);
    TZivProcessorState state{};
    uint8_t key = 0;
    uint8_t shift = 0;
    processor.GetState(state, key, shift);
    EXPECT_EQ(state, TZivProcessorState::stPartial);
    EXPECT_EQ(key, 'Q');
    // The stored shift is the table form of the modifier, kCtrlFlag, and not the framework's kCtrl
    // that was passed in.
    EXPECT_EQ(shift, kCtrlFlag);
    processor.ResetCommandProcessor();
    // After a reset only the state is checked; the test makes no demand on the key and shift
    // values returned with it.
    processor.GetState(state, key, shift);
    EXPECT_EQ(state, TZivProcessorState::stNone);
}

TEST(CommandProcessorTest, WithOnlyDefaultActivePlainLettersAreNoCommands) {
    TZivCommandProcessor processor;
    for (uint16_t letter = 'A'; letter <= 'Z'; ++letter) {
        EXPECT_EQ(processor.TranslateKey(letter, kNone), ccNotCommand) << static_cast<char>(letter);
    }
    // Ctrl+Q is a prefix in "WordStar" alone. While that table is inactive the key must not become
    // pending, or the Ctrl+V below would be taken as its second key. Ctrl+V being ccPaste, not the
    // ccIns of "WordStar", shows which table answered.
    EXPECT_EQ(processor.TranslateKey('Q', kCtrl), ccNotCommand);
    EXPECT_EQ(processor.TranslateKey('V', kCtrl), ccPaste);
}

TEST(CommandProcessorTest, TranslateReadsTheShiftStateFromTheKeyboard) {
    TZivCommandProcessor processor;
    // The key states belong to the framework and not to the processor, so keys left down by
    // earlier code would change the results.
    fw::ResetKeyStates();
    // Translate gets no shift argument; it sees only the states set here. With Ctrl and Shift
    // down, Left is ccExtWordLeft, and the 0x1200 in the upper bits of WParam must not matter.
    fw::SetKeyState(fw::VK_CONTROL, true);
    fw::SetKeyState(fw::VK_SHIFT, true);
    // The key is the low byte of WParam.
    EXPECT_EQ(processor.Translate({fw::WM_KEYDOWN, 0x1200 | fw::VK_LEFT, 0, 0}), ccExtWordLeft);
    fw::SetKeyState(fw::VK_SHIFT, false);
    EXPECT_EQ(processor.Translate({fw::WM_KEYDOWN, fw::VK_LEFT, 0, 0}), ccWordLeft);
    const std::vector<std::string> grid = {"Grid"};
    // TranslateUsing reads the same keyboard state but looks in the named table: Ctrl is still
    // down, so Left is ccPageLeft although "Grid" is not active.
    EXPECT_EQ(processor.TranslateUsing(grid, {fw::WM_KEYDOWN, fw::VK_LEFT, 0, 0}), ccPageLeft);
    // Releases Ctrl for the last check, where Left alone is ccLeft, and also leaves no key down
    // for the tests that follow.
    fw::ResetKeyStates();
    EXPECT_EQ(processor.Translate({fw::WM_KEYDOWN, fw::VK_LEFT, 0, 0}), ccLeft);
}

TEST(CommandProcessorTest, NamedTablesAreScannedInTheGivenOrderActiveOrNot) {
    TZivCommandProcessor processor;
    // Unknown names are passed over, letter case is ignored, and the first table with a match
    // wins. Ctrl+Z is in both tables, so swapping their order changes the answer from ccRestore to
    // ccUndo.
    const std::vector<std::string> gridFirst = {"nothing", "grid", "Default"};
    EXPECT_EQ(processor.TranslateKeyUsing(gridFirst, 'Z', kCtrl), ccRestore);
    const std::vector<std::string> defaultFirst = {"DEFAULT", "Grid"};
    EXPECT_EQ(processor.TranslateKeyUsing(defaultFirst, 'Z', kCtrl), ccUndo);
    const std::vector<std::string> none = {"missing"};
    EXPECT_EQ(processor.TranslateKeyUsing(none, 'Z', kCtrl), ccNotCommand);

    // The active tables are scanned in list order; the scan priority moves tables.
    processor.GetCommandTable("Grid")->SetActive(true);
    // Both tables are active now, and "Default" still wins because it has the lower index.
    // Activating a table does not move it.
    EXPECT_EQ(processor.TranslateKey('Z', kCtrl), ccUndo);
    const std::vector<std::string> priority = {"Grid", "Default"};
    // Each listed table moves to the index of its name in the list; "WordStar", which is not
    // named, ends up behind the two.
    processor.SetScanPriority(priority);
    EXPECT_EQ(processor.GetTable(0)->TableName(), "Grid");
    EXPECT_EQ(processor.GetTable(1)->TableName(), "Default");
    EXPECT_EQ(processor.GetTable(2)->TableName(), "WordStar");
    EXPECT_EQ(processor.TranslateKey('Z', kCtrl), ccRestore);
    // A name without a table keeps its position; names beyond the table count change nothing.
    const std::vector<std::string> sparse = {"missing", "WordStar", "x", "y", "Grid"};
    // The order before the call is "Grid", "Default", "WordStar". Index 0 has no table to move and
    // keeps "Grid", "WordStar" moves to index 1, and index 2 again names no table. The later names
    // lie past the last index, so "Grid" is not moved to index 4.
    processor.SetScanPriority(sparse);
    EXPECT_EQ(processor.GetTable(0)->TableName(), "Grid");
    EXPECT_EQ(processor.GetTable(1)->TableName(), "WordStar");
}

TEST(CommandProcessorTest, AddedTablesAreRenamedWhenTheirNameStemIsTaken) {
    TZivCommandProcessor processor;
    // Returns the name the table bears after it was added, which may differ from the one
    // requested. The plain pointer is taken before the move because the processor then owns the
    // table and keeps it alive.
    auto add = [&](const std::string& name) {
        auto table = std::make_unique<TZivCommandTable>();
        table->SetTableName(name);
        TZivCommandTable* raw = table.get();
        processor.Add(std::move(table));
        return raw->TableName();
    };
    // The calls build on each other, so their order matters. The name without its trailing digits
    // is what must be free: the second "Table7" is kept because no table is called "Table" yet,
    // but once "Table" exists, "Table9" becomes "Table1". "default" gets 2 because "Default1" is
    // in use, and "77" becomes "71" because "7" is taken.
    EXPECT_EQ(add("Default"), "Default1");
    EXPECT_EQ(add("default"), "default2");
    EXPECT_EQ(add("Table7"), "Table7");
    EXPECT_EQ(add("Table7"), "Table7");
    EXPECT_EQ(add("Table"), "Table");
    EXPECT_EQ(add("Table9"), "Table1");
    EXPECT_EQ(add("7"), "7");
    EXPECT_EQ(add("77"), "71");
    // Lookups find the oldest of two tables that bear one name.
    EXPECT_EQ(processor.GetCommandTableIndex("TABLE7"), 5);
    EXPECT_EQ(processor.GetCommandTable("nothing"), nullptr);
    EXPECT_EQ(processor.GetCommandTableIndex("nothing"), -1);
    EXPECT_EQ(TZivCommandTable().TableName(), "(Unknown)");
    // CreateCommandTable returns the new table's index and follows the same naming rule as Add.
    EXPECT_EQ(processor.GetTable(processor.CreateCommandTable("Grid", true))->TableName(), "Grid1");
}

TEST(CommandProcessorTest, MissingTablesDuplicateKeysAndBadIndexesAreRefused) {
    TZivCommandProcessor processor;
    // Operations that need an existing table throw for an unknown name, unlike the plain lookups
    // GetCommandTable and GetCommandTableIndex, which return null and -1.
    EXPECT_THROW(processor.AddCommand("Missing", 'A', 0, 0, 0, 300), ETableNotFound);
    EXPECT_THROW(processor.DeleteCommand("Missing", 'A', 0, 0, 0), ETableNotFound);
    EXPECT_THROW(processor.DeleteCommandTable("Missing"), ETableNotFound);
    EXPECT_THROW(processor.GetCommandCount("Missing"), ETableNotFound);
    EXPECT_THROW(processor.ChangeTableName("Missing", "Other"), ETableNotFound);
    // The three tables have the indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(processor.Delete(3), ETableNotFound);
    EXPECT_THROW(processor.Delete(-1), ETableNotFound);
    EXPECT_THROW(processor.SetTable(3, std::make_unique<TZivCommandTable>()), ETableNotFound);
    // Reading by a bad index raises the list's own exception type, not ETableNotFound as Delete
    // and SetTable do. Callers that catch one will not see the other.
    EXPECT_THROW(processor.GetTable(3), fw::EListError);

    // The same four key bytes with another command are a duplicate; the table is unchanged.
    EXPECT_THROW(processor.AddCommand("Default", fw::VK_LEFT, 0, 0, 0, 300), EDuplicateCommand);
    EXPECT_EQ(processor.GetCommandCount("Default"), 64);
    // The command is stored with the table's flag byte and found with the framework's shift state;
    // the processor maps one to the other. The table name is again matched without regard to case.
    processor.AddCommand("default", 'U', kCtrlFlag, 0, 0, 300);
    EXPECT_EQ(processor.TranslateKey('U', kCtrl), 300);
    processor.DeleteCommand("Default", 'U', kCtrlFlag, 0, 0);
    // Deleting a key that is no longer there is accepted quietly, so the count ends at 64 and not
    // at 63.
    processor.DeleteCommand("Default", 'U', kCtrlFlag, 0, 0);
    EXPECT_EQ(processor.GetCommandCount("Default"), 64);

    // Renaming does not make the name unique as Add does: afterwards the tables at indexes 0 and 2
    // are both called "Default".
    processor.ChangeTableName("Grid", "Default");
    EXPECT_EQ(processor.GetTable(2)->TableName(), "Default");
    processor.DeleteCommandTable("WordStar");
    EXPECT_EQ(processor.GetCount(), 2);
    processor.Clear();
    EXPECT_EQ(processor.GetCount(), 0);
    // With no tables left, translation still works and finds no command.
    EXPECT_EQ(processor.TranslateKey(fw::VK_LEFT, kNone), ccNotCommand);
}

TEST(CommandTableTest, RecordListOperations) {
    TZivCommandTable table;
    const TZivCmdRec a{'A', 0, 0, 0, 1};
    const TZivCmdRec b{'B', 0, 0, 0, 2};
    const TZivCmdRec c{'C', 0, 0, 0, 3};
    EXPECT_EQ(table.AddRec(a), 0);
    EXPECT_EQ(table.AddRec(b), 1);
    // The list goes through these states: C A B after the insert, A B C after Move(0, 2), B A C
    // after the exchange, and C A C after the overwrite. Move takes the target index as it stands
    // once the record has been removed.
    table.InsertRec(0, c);
    EXPECT_EQ(table.GetCmdRec(0), c);
    table.Move(0, 2);
    EXPECT_EQ(table.GetCmdRec(2), c);
    EXPECT_EQ(table.GetCmdRec(0), a);
    table.Exchange(0, 1);
    EXPECT_EQ(table.GetCmdRec(0), b);
    // PutCmdRec replaces the record without looking for duplicates, so C now stands at indexes 0
    // and 2. The duplicate check seen with AddCommand does not apply here.
    table.PutCmdRec(0, c);
    EXPECT_EQ(table.GetCmdRec(0), c);
    // The identity is the four key bytes; the command is not compared.
    EXPECT_EQ(table.IndexOf({'A', 0, 0, 0, 99}), 1);
    // A different shift byte makes a different key, even with the same command.
    EXPECT_EQ(table.IndexOf({'A', 2, 0, 0, 1}), -1);
    // The first key goes into the lowest byte and the second shift into the highest: 1 + (2 << 8)
    // + (3 << 16) + (4 << 24) = 0x04030201.
    EXPECT_EQ(TZivCmdRec({1, 2, 3, 4, 0}).Keys(), 0x04030201u);
    // The list holds three records here, so index 3 is just past the end for reading and as a move
    // target.
    EXPECT_THROW(table.GetCmdRec(3), fw::EListError);
    EXPECT_THROW(table.InsertRec(5, a), fw::EListError);
    EXPECT_THROW(table.Move(0, 3), fw::EListError);
    EXPECT_THROW(table.Delete(-1), fw::EListError);
    table.Delete(0);
    EXPECT_EQ(table.GetCount(), 2);
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0);
}

// The test framework builds a new fixture object for every test, so each one gets its own TempDir
// and file names can be reused between tests.
class CommandTableFileTest : public ::testing::Test {
protected:
    test::TempDir dir{"cmdtable"};
};

TEST_F(CommandTableFileTest, SavedTablesReadBackInTheFixedWidthTextForm) {
    TZivCommandProcessor processor;
    processor.CreateCommandTable("Mine", true);
    processor.AddCommand("Mine", 'Q', kCtrlFlag, 'S', kNoneOrCtrlFlag, ccHome);
    // 65535 is the largest 16-bit command and fills five digits, which shows that neighbouring
    // columns stay apart even at full width.
    processor.AddCommand("Mine", fw::VK_F2, 0, 0, 0, 65535);
    const std::string path = dir.File("mine.cmd");
    processor.SaveCommandTable("mine", path);
    // The table's own name comes first, in its own spelling although "mine" was asked for. Each
    // record is one line: four right-aligned columns of width 4 for the key bytes, then one of
    // width 6 for the command.
    EXPECT_EQ(readFile(path), "Mine\n  81   4  83 128    42\n 113   0   0   0 65535\n");
    // Saving an unknown table does not throw and creates no file, unlike the other operations on a
    // missing name.
    processor.SaveCommandTable("absent", dir.File("absent.cmd"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("absent.cmd")));

    // The saved table is still in the processor, so the loaded copy is renamed from "Mine" to
    // "Mine1".
    const int index = processor.LoadCommandTable(path);
    const TZivCommandTable& loaded = *processor.GetTable(index);
    EXPECT_EQ(loaded.TableName(), "Mine1");
    ASSERT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(loaded.GetCmdRec(0), (TZivCmdRec{'Q', kCtrlFlag, 'S', kNoneOrCtrlFlag, ccHome}));
    EXPECT_EQ(loaded.GetCmdRec(1).Command, 65535);
    // Tables load active.
    EXPECT_TRUE(loaded.Active());
}

TEST_F(CommandTableFileTest, LoadingIsForgivingAboutLayoutAndTruncatesToTheFieldWidths) {
    const std::string path = dir.File("loose.cmd");
    // The name line loses its "\r" but keeps its trailing space. A record ends after its fifth
    // number and the rest of that line is ignored, as with "trailing words". The second record is
    // 300, -1, 0, 0, 0, so 70000 is a sixth number and is dropped too. The low eight bits of 300
    // are 44, and those of -1 are 255.
    writeFile(path, "Loose name \r\n 65 4 0 0 300 trailing words\r\n\r\n  300\n -1 0 0 0 70000\n\n\n");
    TZivCommandTable table;
    table.LoadFromFile(path);
    EXPECT_EQ(table.TableName(), "Loose name ");
    ASSERT_EQ(table.GetCount(), 2);
    EXPECT_EQ(table.GetCmdRec(0), (TZivCmdRec{65, 4, 0, 0, 300}));
    // The second record's numbers run over two lines; each value keeps the low bits its field holds.
    EXPECT_EQ(table.GetCmdRec(1), (TZivCmdRec{44, 255, 0, 0, 0}));
}

TEST_F(CommandTableFileTest, MalformedFilesAreRefusedKeepingWhatWasReadBefore) {
    struct Case {
        const char* name;
        const char* text;
        int recordsKept;
    };
    // A record is added only once all five of its numbers are read, so "record cut short" keeps
    // just the first one. "1x" is refused because text must be set off from the number by a space.
    // 99999999999 is refused outright, not cut to its low bits as 300 is for a key byte.
    const std::vector<Case> cases = {
        {"empty file", "", 0},
        {"letters for numbers", "T\n 65 4 0 0 1\n 66 x 0 0 2\n", 1},
        {"number run into text", "T\n 65 4 0 0 1x\n", 0},
        {"record cut short", "T\n 65 4 0 0 1\n 66 4 0\n", 1},
        {"number too large", "T\n 65 4 0 0 99999999999\n", 0},
        {"sign alone", "T\n - 4 0 0 1\n", 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("bad.cmd");
        writeFile(path, c.text);
        TZivCommandTable table;
        // This record is there to be lost: a count of 0 after a failed load shows that the old
        // records are cleared once the file is open.
        table.AddRec({'Z', 0, 0, 0, 1});
        EXPECT_THROW(table.LoadFromFile(path), fw::EInOutError) << c.name;
        EXPECT_EQ(table.GetCount(), c.recordsKept) << c.name;
    }
    // EXPECT_THROW cannot look inside the exception, so it is caught by hand, with an explicit
    // failure in case nothing is thrown.
    try {
        writeFile(dir.File("line.cmd"), "T\n 65 4 0 0 1\n\n 66 4 0 0 z\n");
        TZivCommandTable().LoadFromFile(dir.File("line.cmd"));
        ADD_FAILURE() << "no error";
    } catch (const fw::EInOutError& error) {
        EXPECT_NE(error.Message().find("line 4"), std::string::npos) << error.Message();
        EXPECT_EQ(error.ErrorCode(), fw::IoInvalidNumber);
    }

    // A file that cannot be opened leaves the table as it was; the processor adds no table.
    TZivCommandTable table;
    table.AddRec({'Z', 0, 0, 0, 1});
    EXPECT_THROW(table.LoadFromFile(dir.File("missing.cmd")), fw::EInOutError);
    // Opening comes before clearing, so here the old record survives, unlike in the malformed
    // cases above.
    EXPECT_EQ(table.GetCount(), 1);
    TZivCommandProcessor processor;
    EXPECT_THROW(processor.LoadCommandTable(dir.File("missing.cmd")), fw::EInOutError);
    // This file opens and fails only while its records are read. The processor must still hold
    // just its three built-in tables afterwards.
    writeFile(dir.File("bad.cmd"), "T\n x\n");
    EXPECT_THROW(processor.LoadCommandTable(dir.File("bad.cmd")), fw::EInOutError);
    EXPECT_EQ(processor.GetCount(), 3);
}

TEST_F(CommandTableFileTest, AFailedSaveLeavesTheOldFileAndNoTemporaryBehind) {
    TZivCommandProcessor processor;
    const std::string path = dir.File("kept.cmd");
    writeFile(path, "old contents\n");
    // A folder in the way of the target: the rename fails.
    std::filesystem::create_directory(dir.File("blocked.cmd"));
    EXPECT_THROW(processor.SaveCommandTable("Grid", dir.File("blocked.cmd")), fw::EInOutError);
    EXPECT_THROW(processor.SaveCommandTable("Grid", dir.File("no/such/folder.cmd")), fw::EInOutError);
    EXPECT_EQ(readFile(path), "old contents\n");
    // Only kept.cmd and the folder blocked.cmd may be there. A temporary file left behind by a
    // failed save would make a third entry.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2);
    // The failed saves must not hinder a later one, and an existing file is replaced. Comparing
    // five characters checks just the name line.
    processor.SaveCommandTable("Grid", path);
    EXPECT_EQ(readFile(path).substr(0, 5), "Grid\n");
}

TEST_F(CommandTableFileTest, ASavedTableKeepsTheOldFilesPermissionsOrFollowsTheUmask) {
    struct Case {
        const char* name;
        int oldMode; // -1: no file yet
        mode_t mask;
        int savedMode;
    };
    // A new file gets 0666 less the mask: 0644 for 022 and 0600 for 077. A replaced file keeps its
    // mode whatever the mask: 0640 does not become 0644, and 0604 keeps the read bit for others
    // that a mask of 077 would remove.
    const std::vector<Case> cases = {
        {"new file, umask 022", -1, 022, 0644},
        {"new file, umask 077", -1, 077, 0600},
        {"replaced 0640 file, umask 022", 0640, 022, 0640},
        {"replaced 0604 file, umask 077", 0604, 077, 0604},
    };
    TZivCommandProcessor processor;
    for (const Case& c : cases) {
        const std::string path = dir.File("modes.cmd");
        // Without this the file from the previous case would lend its mode to the "new file"
        // cases. Removing a file that does not exist is no error.
        std::filesystem::remove(path);
        if (c.oldMode >= 0) {
            writeFile(path, "old contents\n");
            // The mode is set explicitly because the one given at creation depends on the umask of
            // the process running the tests.
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.oldMode)), 0) << c.name;
        }
        // The umask holds for the whole process, so it is changed just for the save and put back
        // before anything else creates a file.
        const mode_t previousMask = umask(c.mask);
        processor.SaveCommandTable("Grid", path);
        umask(previousMask);
        struct stat saved {};
        ASSERT_EQ(stat(path.c_str(), &saved), 0) << c.name;
        // st_mode also carries the file type; the mask 07777 leaves the permission and special
        // bits for the comparison.
        EXPECT_EQ(saved.st_mode & 07777, static_cast<mode_t>(c.savedMode)) << c.name;
        EXPECT_EQ(readFile(path).substr(0, 5), "Grid\n") << c.name;
    }
}

} // namespace
} // namespace kx::widgets
