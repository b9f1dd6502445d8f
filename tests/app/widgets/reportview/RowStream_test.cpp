// The row stream of the data report view: the bytes of a saved stream checked field by field (built here by
// hand), every type written to a real file and read back, bad streams of every kind refused with nothing
// added and the index as it was, a stream cut at every byte, and a stream kept while the view loads and
// parsed when it has loaded.
#include "app/widgets/reportview/ZivRvIndex.h"
#include "framework/Exception.h"
#include "framework/Stream.h"
#include "tests/app/widgets/reportview/DataRowsFixture.h"
#include "tests/support/TempDir.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace kx::widgets::test {
namespace {

using enum TZivDRDataType;
using Bytes = std::vector<uint8_t>;

// The stream's bytes as a reader outside the program would write them.
class StreamBytes {
public:
    // Writes the low byte first whatever the machine, so 78 becomes 4E 00 00 00.
    StreamBytes& U32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
        return *this;
    }
    StreamBytes& Raw(const Bytes& raw) {
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return *this;
    }
    // A value: its size, then its bytes.
    StreamBytes& Value(const Bytes& raw) { return U32(static_cast<uint32_t>(raw.size())).Raw(raw); }
    // The length counts from its own first byte: 4 for itself, 4 for the count, then the rows. A
    // stream without rows therefore has length 8 and is 12 bytes long with its signature.
    StreamBytes& Header(uint32_t blockLength, uint32_t count) {
        return Raw({'K', 'R', 'V', 'D'}).U32(blockLength).U32(count);
    }

    Bytes bytes;
};

Bytes TextBytes(const std::string& text) {
    // The zero byte counts in the size: abcd takes 5 bytes. An empty text takes 1, which keeps it
    // apart from a field with no value, whose size is 0.
    Bytes raw(text.begin(), text.end());
    raw.push_back(0);
    return raw;
}

// The 80-bit extended value: 64-bit mantissa with its explicit leading bit, then sign and 15-bit exponent.
Bytes ExtendedBytes(uint64_t mantissa, uint16_t signAndExponent) {
    // Ten bytes, low byte first, built from the parts because the size of a long double in memory
    // depends on the platform. 1.0 is mantissa 0x8000000000000000 with 0x3FFF.
    Bytes raw;
    for (int shift = 0; shift < 64; shift += 8) {
        raw.push_back(static_cast<uint8_t>(mantissa >> shift));
    }
    raw.push_back(static_cast<uint8_t>(signAndExponent));
    raw.push_back(static_cast<uint8_t>(signAndExponent >> 8));
    return raw;
}

Bytes DoubleBytes(double value) {
    uint64_t bits = 0;
    // memcpy gets the bit pattern without a pointer cast that would break the aliasing rules; the
    // loop then fixes the byte order.
    std::memcpy(&bits, &value, sizeof bits);
    Bytes raw;
    for (int shift = 0; shift < 64; shift += 8) {
        raw.push_back(static_cast<uint8_t>(bits >> shift));
    }
    return raw;
}

Bytes U32Bytes(uint32_t value) {
    // Gives the bare four bytes, without the size that Value puts before them.
    return StreamBytes().U32(value).bytes;
}

Bytes Contents(fw::TMemoryStream& stream) {
    // Takes the whole memory from its start, whatever the stream's position; null memory gives an
    // empty vector.
    const uint8_t* memory = stream.Memory();
    return memory ? Bytes(memory, memory + stream.Size()) : Bytes{};
}

void Fill(fw::TMemoryStream& stream, const Bytes& bytes) {
    stream.Clear();
    if (!bytes.empty()) {
        stream.WriteBuffer(bytes.data(), bytes.size());
    }
    // Writing leaves the position at the end, and a load reads from where the stream stands.
    stream.SetPosition(0);
}

// Adds what the refusal tests share: a snapshot of the index, an active view to give the index
// lines, and a load that has to fail without leaving a trace.
class RowStreamTest : public SixFieldViewTest {
protected:
    // What the index holds, to compare before and after a refused load.
    std::vector<void*> Lines() const {
        std::vector<void*> lines;
        for (int32_t line = 0; line < view->GetLines(); ++line) {
            // Row pointers are kept, so a line that now leads to another row shows even when the
            // counts agree.
            lines.push_back(view->GetData(line));
        }
        return lines;
    }

    void AddView() {
        TZivRVView* v = view->Views().Add();
        v->SetName("all");
        for (const char* name : {"fText", "fInt"}) {
            TZivRvViewField* viewField = v->ViewFields().Add();
            viewField->SetName(std::string("all_") + name);
            viewField->SetFieldName(name);
        }
        view->SetActiveView("all");
    }

    // Loads Bytes and expects a refusal that adds nothing and leaves the index as it was.
    void ExpectRefused(const Bytes& bytes, const std::string& message = "") {
        // The state is taken at each call, so the helper works on a view that already has rows and
        // can be called repeatedly on the same one.
        const int32_t count = view->Items().Count();
        const int32_t rows = view->RowCount();
        const std::vector<void*> lines = Lines();
        fw::TMemoryStream stream;
        Fill(stream, bytes);
        try {
            view->Items().LoadFromStream(stream);
            ADD_FAILURE() << "no exception";
        } catch (const fw::Exception& e) {
            // An empty message accepts the wording of any fw::Exception; an exception of another
            // kind is not caught here and fails the test.
            if (!message.empty()) {
                EXPECT_EQ(e.Message(), message);
            }
        }
        EXPECT_EQ(view->Items().Count(), count);
        EXPECT_EQ(view->RowCount(), rows);
        EXPECT_EQ(Lines(), lines);
        // A load must close the index update it opened on the failing path too; a count above 0
        // would mean that one is still open.
        EXPECT_EQ(view->IndexUpdateCount(), 0);
        EXPECT_FALSE(view->GetIsBusy());
    }
};

TEST(RowStream, TwoRowsOfThreeFieldsSizedFiveTenAndEightMakeEightyTwoBytes) {
    auto view = NewDataView();
    AddDataField(*view, "name", dtString);
    AddDataField(*view, "value", dtFloat);
    AddDataField(*view, "when", dtDateTime);
    for (const char* name : {"abcd", "wxyz"}) {
        TZivDataRvItem* row = view->Items().Add();
        row->SetAsString(0, name);
        row->SetAsFloat(1, -2.0L);
        row->SetAsDateTime(2, 45000.5);
    }
    fw::TMemoryStream stream;
    // Bytes already in the stream show that the save begins at the current position and that the
    // length leaves out what came before.
    stream.WriteBuffer("pre", 3);
    view->Items().SaveToStream(stream);
    // The stream is left after the block: what a caller writes next follows the rows.
    EXPECT_EQ(stream.Position(), stream.Size());
    stream.WriteBuffer("post", 4);

    StreamBytes expected;
    // A row takes (4 + 5) + (4 + 10) + (4 + 8) = 35 bytes and two take 70. With 4 each for the
    // length and the count that is 78, and the signature makes it 82.
    expected.Raw({'p', 'r', 'e'}).Header(78, 2);
    for (const char* name : {"abcd", "wxyz"}) {
        // -2.0: mantissa 1.0 with its leading bit, exponent 16383 + 1, sign set.
        expected.Value(TextBytes(name)).Value(ExtendedBytes(0x8000000000000000ull, 0xC000)).Value(DoubleBytes(45000.5));
    }
    expected.Raw({'p', 'o', 's', 't'});
    EXPECT_EQ(stream.Size(), 3 + 82 + 4);
    EXPECT_EQ(Contents(stream), expected.bytes);
}

// Every type, with and without values and at the ends of its range, through a real file and back.
TEST_F(RowStreamTest, EveryTypeRoundTripsThroughAFile) {
    // The smallest positive value, written below as mantissa 1 with exponent 0. Where long double
    // is the 80-bit type, a detour through double would turn it into 0.
    const long double tiny = std::numeric_limits<long double>::denorm_min();
    TZivDataRvItem* full = view->Items().Add();
    // The literal is split because a hex escape takes every hex digit that follows, and C is one.
    // Byte B0 lies outside ASCII and has to come back unchanged.
    full->SetAsString(fText, "Temperature \xb0"
                             "C");
    full->SetAsFloat(fFloat, 1.0L);
    full->SetAsInteger(fInt, std::numeric_limits<int32_t>::min());
    full->SetAsDateTime(fDate, 46004.75);
    full->SetAsBoolean(fBool, true);
    full->SetAsDWord(fDWord, 0xFFFFFFFFu);
    // Just the text is set, to an empty one, so it is saved with size 1 and the other five fields
    // with size 0.
    TZivDataRvItem* empty = view->Items().Add();
    empty->SetAsString(fText, "");
    TZivDataRvItem* extremes = view->Items().Add();
    extremes->SetAsFloat(fFloat, tiny);
    extremes->SetAsInteger(fInt, std::numeric_limits<int32_t>::max());
    extremes->SetAsDateTime(fDate, -693593.0);
    extremes->SetAsDWord(fDWord, 1);

    kx::test::TempDir folder("rowstream");
    const std::string path = folder.File("rows.bin");
    fw::TMemoryStream saved;
    view->Items().SaveToStream(saved);
    saved.SaveToFile(path);

    std::ifstream file(path, std::ios::binary);
    // istreambuf_iterator passes blanks and line ends through as they are. The extra brackets keep
    // the line from being read as a function declaration.
    const Bytes onDisk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    StreamBytes expected;
    // The length goes in as 0 and is set below, when the rows are complete and can be measured.
    expected.Header(0, 3)
        .Value(TextBytes("Temperature \xb0"
                         "C"))
        .Value(ExtendedBytes(0x8000000000000000ull, 0x3FFF))
        .Value(U32Bytes(0x80000000u))
        .Value(DoubleBytes(46004.75))
        .Value({1})
        .Value(U32Bytes(0xFFFFFFFFu));
    expected.Value(TextBytes("")).U32(0).U32(0).U32(0).U32(0).U32(0);
    // Text and boolean were not set in this row, so each is just a size of 0 in its place.
    expected.U32(0)
        .Value(ExtendedBytes(1, 0))
        .Value(U32Bytes(0x7FFFFFFFu))
        .Value(DoubleBytes(-693593.0))
        .U32(0)
        .Value(U32Bytes(1));
    // The length covers everything except the 4 signature bytes, and it stands directly after them
    // at offset 4.
    const uint32_t blockLength = static_cast<uint32_t>(expected.bytes.size() - 4);
    for (int i = 0; i < 4; ++i) {
        expected.bytes[4 + i] = static_cast<uint8_t>(blockLength >> (8 * i));
    }
    EXPECT_EQ(onDisk, expected.bytes);

    // The copy needs the same fields in the same order: the stream holds sizes and values but no
    // names or types, so the reader's fields decide what a value is.
    auto copy = NewDataView();
    AddSixFields(*copy);
    fw::TFileStream in(path);
    copy->Items().LoadFromStream(in);
    EXPECT_EQ(in.Position(), in.Size());
    ASSERT_EQ(copy->Items().Count(), 3);
    EXPECT_EQ(copy->RowCount(), 3);
    for (int32_t r = 0; r < 3; ++r) {
        const TZivDataRvItem* a = view->Items().GetItem(r);
        const TZivDataRvItem* b = copy->Items().GetItem(r);
        for (int32_t f = 0; f < SixFieldCount; ++f) {
            SCOPED_TRACE("row " + std::to_string(r) + " field " + std::to_string(f));
            // The size tells a field without a value from one that holds an empty text, which the
            // comparison of texts alone might miss.
            EXPECT_EQ(b->GetFieldSize(f), a->GetFieldSize(f));
            EXPECT_EQ(b->GetAsString(f), a->GetAsString(f));
        }
    }
    // Compared as a number, since the text form might round so small a value.
    EXPECT_EQ(copy->Items().GetItem(2)->GetAsFloat(fFloat), tiny);
    EXPECT_EQ(copy->Items().GetItem(0)->GetAsDWord(fDWord), 0xFFFFFFFFu);
    EXPECT_EQ(copy->Items().GetItem(2)->GetAsDateTime(fDate), -693593.0);
    EXPECT_EQ(copy->Items().GetItem(1)->GetFieldSize(fText), 1);
}

TEST_F(RowStreamTest, BadStreamsAreRefusedAndAddNothing) {
    AddView();
    // Rows already present give a refused load something to disturb; an empty view could not show
    // a lost or moved line.
    view->Items().Add()->SetAsString(fText, "already there");
    view->Items().Add()->SetAsInteger(fInt, 3);
    // One good row of six fields with no values.
    const auto emptyRow = [](StreamBytes& s) -> StreamBytes& { return s.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0); };
    struct Case {
        const char* name;
        std::function<Bytes()> bytes;
        std::string message;
    };
    // Values stand in field order: text, float, integer, date, boolean, double word. A damaged row
    // has one wrong value and sizes of 0 for the rest, so the refusal points to that value.
    const Case cases[] = {
        {"wrong signature",
         [] {
             return StreamBytes().Raw({'K', 'R', 'V', 'X'}).U32(8).U32(0).bytes;
         },
         "Bad stream signature in report view data"},
        {"empty stream", [] { return Bytes{}; }, ""},
        {"no count",
         [] {
             return StreamBytes().Raw({'K', 'R', 'V', 'D'}).U32(8).bytes;
         },
         ""},
        {"count beyond the bytes",
         [&] {
             // Two rows are promised and one delivered. The first can be read in full and still
             // must not stay in the view.
             StreamBytes s;
             s.Header(8, 2);
             return emptyRow(s).bytes;
         },
         ""},
        {"negative count", [] { return StreamBytes().Header(8, 0xFFFFFFFFu).bytes; }, ""},
        {"huge count with twelve bytes", [] { return StreamBytes().Header(8, 0x7FFFFFFFu).bytes; }, ""},
        {"size beyond the bytes",
         [] {
             // The size claims 100 bytes while 22 follow: 2 of text and five sizes of 4.
             return StreamBytes().Header(8, 1).U32(100).Raw({'a', 0}).U32(0).U32(0).U32(0).U32(0).U32(0).bytes;
         },
         ""},
        {"negative size",
         [] { return StreamBytes().Header(8, 1).U32(0x80000000u).U32(0).U32(0).U32(0).U32(0).U32(0).bytes; }, ""},
        {"three-byte float",
         [] {
             return StreamBytes().Header(8, 1).U32(0).Value({1, 2, 3}).U32(0).U32(0).U32(0).U32(0).bytes;
         },
         ""},
        {"text without its zero byte",
         [] {
             // Size and bytes agree here; what is missing is the zero that has to end a text.
             return StreamBytes().Header(8, 1).Value({'a', 'b'}).U32(0).U32(0).U32(0).U32(0).U32(0).bytes;
         },
         ""},
        {"two-byte boolean",
         [] {
             return StreamBytes().Header(8, 1).U32(0).U32(0).U32(0).U32(0).Value({1, 0}).U32(0).bytes;
         },
         ""},
        {"three-byte integer",
         [] {
             return StreamBytes().Header(8, 1).U32(0).U32(0).Value({1, 2, 3}).U32(0).U32(0).U32(0).bytes;
         },
         ""},
        {"four-byte date",
         [] {
             return StreamBytes().Header(8, 1).U32(0).U32(0).U32(0).Value({1, 2, 3, 4}).U32(0).U32(0).bytes;
         },
         ""},
        {"eight-byte dword",
         [] { return StreamBytes().Header(8, 1).U32(0).U32(0).U32(0).U32(0).U32(0).Value(Bytes(8, 1)).bytes; }, ""},
        {"a good row, then a bad one",
         [&] {
             // The failure comes after a complete row, so rows may be kept only once the whole
             // stream has been parsed.
             StreamBytes s;
             s.Header(8, 2);
             emptyRow(s);
             return s.Value({'n', 'o', 'z', 'e', 'r', 'o'}).U32(0).U32(0).U32(0).U32(0).U32(0).bytes;
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(c.bytes(), c.message);
    }
    // The same view takes a good stream afterwards.
    fw::TMemoryStream good;
    StreamBytes s;
    // The length says 8 although 24 bytes of row follow. Outside loading the rows are read by the
    // count, so this stream is taken; the length matters when a block is kept, as in the loading
    // tests.
    s.Header(8, 1);
    Fill(good, emptyRow(s).bytes);
    view->Items().LoadFromStream(good);
    EXPECT_EQ(view->Items().Count(), 3);
    EXPECT_EQ(view->GetLines(), 3);
}

TEST_F(RowStreamTest, AStreamCutAtAnyByteAddsNothing) {
    AddView();
    for (int32_t i = 0; i < 3; ++i) {
        TZivDataRvItem* row = view->Items().Add();
        // Each field gets a value, so the cuts fall inside values of every type as well as inside
        // sizes.
        row->SetAsString(fText, "row " + std::to_string(i));
        row->SetAsFloat(fFloat, i + 0.5L);
        row->SetAsInteger(fInt, i);
        row->SetAsDateTime(fDate, 45000 + i);
        row->SetAsBoolean(fBool, i % 2 == 1);
        row->SetAsDWord(fDWord, 100u + i);
    }
    fw::TMemoryStream saved;
    view->Items().SaveToStream(saved);
    const Bytes whole = Contents(saved);
    // Runs from an empty stream to one byte short of the whole; the full length is left for the
    // load after the loop.
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        ExpectRefused(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    }
    fw::TMemoryStream again;
    Fill(again, whole);
    view->Items().LoadFromStream(again);
    // A load adds to the rows present: the 3 that were saved and 3 more from the stream.
    EXPECT_EQ(view->Items().Count(), 6);
    EXPECT_EQ(view->GetLines(), 6);
}

TEST_F(RowStreamTest, WhileTheViewLoadsTheStreamIsKeptForLoaded) {
    fw::TMemoryStream saved;
    view->Items().Add()->SetAsString(fText, "first");
    view->Items().Add()->SetAsInteger(fInt, 2);
    view->Items().SaveToStream(saved);
    Bytes block = Contents(saved);
    const size_t blockSize = block.size();
    Bytes withTail = block;
    // The three bytes after the block show that the load takes just the block and leaves the
    // position there for the next reader.
    withTail.insert(withTail.end(), {9, 9, 9});

    // A view made while its form loads has no fields yet when its rows are read.
    auto form = NewDataView();
    // The form has to be loading before the view is created under it, so that the view is loading
    // from its start.
    form->BeginLoading();
    auto* loading = fw::Create<TZivDataReportView>(form.get());
    ASSERT_TRUE(loading->Loading());
    fw::TMemoryStream in;
    Fill(in, withTail);
    loading->Items().LoadFromStream(in);
    EXPECT_EQ(in.Position(), static_cast<int64_t>(blockSize));
    EXPECT_EQ(loading->Items().Count(), 0);
    ASSERT_NE(loading->Items().PendingStream(), nullptr);
    EXPECT_EQ(Contents(*loading->Items().PendingStream()), block);
    // The fields arrive after the stream but before loading ends, in time for the kept bytes to be
    // parsed with them.
    AddSixFields(*loading);
    form->EndLoading();
    EXPECT_EQ(loading->Items().PendingStream(), nullptr);
    ASSERT_EQ(loading->Items().Count(), 2);
    EXPECT_EQ(loading->Items().GetItem(0)->GetAsString(fText), "first");
    EXPECT_EQ(loading->Items().GetItem(1)->GetAsInteger(fInt), 2);
    EXPECT_EQ(loading->RowCount(), 2);
}

TEST_F(RowStreamTest, WhileTheViewLoadsABadSignatureIsFoundByLoaded) {
    // The length is a proper 8, so the block can be measured and kept. The signature is looked at
    // only when the block is parsed.
    Bytes bad = StreamBytes().Raw({'X', 'R', 'V', 'D'}).U32(8).U32(0).bytes;
    view->BeginLoading();
    fw::TMemoryStream in;
    Fill(in, bad);
    EXPECT_NO_THROW(view->Items().LoadFromStream(in));
    ASSERT_NE(view->Items().PendingStream(), nullptr);
    try {
        view->EndLoading();
        ADD_FAILURE() << "no exception";
    } catch (const fw::Exception& e) {
        EXPECT_EQ(e.Message(), "Bad stream signature in report view data");
    }
    // The kept block is dropped and loading is over although EndLoading threw, so the bad bytes
    // are not parsed a second time.
    EXPECT_EQ(view->Items().PendingStream(), nullptr);
    EXPECT_EQ(view->Items().Count(), 0);
    EXPECT_FALSE(view->Loading());
}

TEST_F(RowStreamTest, WhileTheViewLoadsABlockLongerThanTheStreamIsRefused) {
    view->BeginLoading();
    // A kept block is copied by its length, so it must lie wholly in the stream. With length 12 it
    // would end at byte 4 + 12 = 16 of a stream of 12.
    const Bytes cases[] = {
        StreamBytes().Header(20, 0).bytes,             // 8 bytes promised beyond the end
        StreamBytes().Header(12, 0).bytes,             // 4 bytes promised beyond the end
        StreamBytes().Header(4, 0).bytes,              // shorter than its own length and count
        StreamBytes().Raw({'K', 'R', 'V', 'D'}).bytes, // no length at all
    };
    for (const Bytes& bytes : cases) {
        fw::TMemoryStream in;
        Fill(in, bytes);
        try {
            view->Items().LoadFromStream(in);
            ADD_FAILURE() << "no exception";
        } catch (const fw::EReadError& e) {
            // Refused by the check of the block, not by a read that ran off the end.
            EXPECT_EQ(e.Message().rfind("Report view data is damaged: ", 0), 0u) << e.Message();
        }
        EXPECT_EQ(view->Items().PendingStream(), nullptr);
    }
    // With no block kept, the end of loading has nothing to parse and does not throw.
    view->EndLoading();
    EXPECT_EQ(view->Items().Count(), 0);
}

// The fuzz target's seeds: the good ones load, the damaged ones are refused.
TEST_F(RowStreamTest, TheFuzzSeedsLoadOrAreRefused) {
    const std::string corpus = std::string(KX_SOURCE_DIR) + "/fuzz/corpus/WidgetsReportRowStream/";
    // Each seed gets a new view, so the count is that of the seed alone. A refusal leaves the
    // lambda as an exception for EXPECT_THROW to see.
    const auto load = [&](const std::string& name) {
        fw::TMemoryStream in;
        in.LoadFromFile(corpus + name);
        auto fresh = NewDataView();
        AddSixFields(*fresh);
        fresh->Items().LoadFromStream(in);
        return fresh->Items().Count();
    };
    EXPECT_EQ(load("every-type"), 3);
    EXPECT_EQ(load("no-rows"), 0);
    EXPECT_THROW(load("cut-in-a-value"), fw::EReadError);
    EXPECT_THROW(load("huge-count"), fw::EReadError);
}

} // namespace
} // namespace kx::widgets::test
