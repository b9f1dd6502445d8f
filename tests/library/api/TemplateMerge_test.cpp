// The merge rule of a template apply on records built by hand: what each kind of field takes from the
// template, what limits it, and which apply bits come back.
#include "api/TemplateMerge.h"
#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kx::TemplateField;
using kx::TemplateFieldKind;
using kx::TemplateGroup;
using kx::TemplateRecord;

// Long enough for the fields used here, the last of which is the limit at 76 to 83, and short
// enough that 8 bytes at 100 run past the end.
constexpr uint32_t kRecordSize = 106;

// One side of a merge, device or template, with a timing record that starts as zeros apart from
// its size.
struct Side {
    std::vector<uint8_t> timing = Sized(kRecordSize);
    kx::TemplateRecords Records() {
        kx::TemplateRecords records;
        // The records refer to this buffer and do not own it, which is how a merge into them shows
        // up in the timing bytes. Take them only after the vector has its final size, since
        // resizing can move the buffer.
        records.Set(TemplateRecord::Timing, timing.data());
        return records;
    }
    static std::vector<uint8_t> Sized(uint32_t size) {
        std::vector<uint8_t> record(size, 0);
        // A record begins with its own size as a little-endian u32, so 106 is stored as 6A 00 00
        // 00.
        kx::platform::StoreLE32(record.data(), size);
        return record;
    }
    double Real(uint32_t at) const {
        double value = 0.0;
        // Copied byte by byte because a field may sit at an offset that is not aligned for a
        // double, such as 12.
        std::memcpy(&value, timing.data() + at, sizeof value);
        return value;
    }
    void SetReal(uint32_t at, double value) { std::memcpy(timing.data() + at, &value, sizeof value); }
    uint16_t U16(uint32_t at) const { return kx::platform::LoadLE16(timing.data() + at); }
    void SetU16(uint32_t at, uint16_t value) { kx::platform::StoreLE16(timing.data() + at, value); }
};

// One field of group 3, bit 0, in the timing record.
TemplateField Field(TemplateFieldKind kind, uint16_t offset, uint16_t mask, uint16_t condition = 0,
                    uint16_t minOffset = 0, uint16_t maxOffset = 0) {
    // For a text the mask argument is the field's length in bytes; for a real the last two offsets
    // say where the device's record holds the minimum and the maximum.
    return {TemplateGroup::General3, 0, TemplateRecord::Timing, kind, offset, mask, condition, minOffset, maxOffset};
}

// One row of the table: prepare fills both sides, bits are the apply bits requested, applied is
// the expected answer and check looks at the device afterwards.
struct Case {
    const char* name;
    TemplateField field;
    uint32_t bits;
    void (*prepare)(Side& device, Side& source);
    uint32_t applied; // the bits answered
    void (*check)(const Side& device);
};

TEST(TemplateMerge, FieldKinds) {
    const Case cases[] = {
        {"bits replace only the mask's bits", Field(TemplateFieldKind::Bits, 4, 0x0006), 1,
         [](Side& d, Side& s) {
             // The device keeps 0x0009 outside the mask and takes 0x00F4 & 0x0006 = 0x0004 from
             // the template, which makes 0x000D. The template's 0x00F0 is ignored.
             d.SetU16(4, 0x0009);
             s.SetU16(4, 0x00F4);
         },
         1, [](const Side& d) { EXPECT_EQ(d.U16(4), 0x000D); }},
        {"nothing is taken without the apply bit", Field(TemplateFieldKind::Bits, 4, 0x0006), 2,
         [](Side& d, Side& s) {
             // The request is 2, which is bit 1, while the field belongs to bit 0.
             d.SetU16(4, 0x0009);
             s.SetU16(4, 0x0006);
         },
         0, [](const Side& d) { EXPECT_EQ(d.U16(4), 0x0009); }},
        {"bits the template leaves clear keep the device's", Field(TemplateFieldKind::BitsWhenSet, 24, 0x0030), 1,
         [](Side& d, Side&) { d.SetU16(24, 0x0020); }, 0, [](const Side& d) { EXPECT_EQ(d.U16(24), 0x0020); }},
        {"bits the template sets replace the device's", Field(TemplateFieldKind::BitsWhenSet, 24, 0x0030), 1,
         [](Side& d, Side& s) {
             // One set bit within the mask is enough for the whole mask to be replaced: 0x0020 is
             // cleared and 0x0010 set, not combined to 0x0030.
             d.SetU16(24, 0x0020);
             s.SetU16(24, 0x0010);
         },
         1, [](const Side& d) { EXPECT_EQ(d.U16(24), 0x0010); }},
        {"a bit the device does not allow", Field(TemplateFieldKind::BitsWhenAllowed, 24, 0x0080, 0x0040), 1,
         [](Side&, Side& s) { s.SetU16(24, 0x0080); }, 0, [](const Side& d) { EXPECT_EQ(d.U16(24), 0x0000); }},
        {"a bit the device allows", Field(TemplateFieldKind::BitsWhenAllowed, 24, 0x0080, 0x0040), 1,
         [](Side& d, Side& s) {
             // 0x0040 in the device's own word is the permission for 0x0080. It stays set, so the
             // result is 0x0040 | 0x0080 = 0x00C0.
             d.SetU16(24, 0x0040);
             s.SetU16(24, 0x0080);
         },
         1, [](const Side& d) { EXPECT_EQ(d.U16(24), 0x00C0); }},
        {"a request bit not applied is cleared", Field(TemplateFieldKind::RequestBit, 28, 0x0002), 0,
         [](Side& d, Side& s) {
             // No apply bit is given, yet the device changes: 0x0003 loses the masked 0x0002 and
             // becomes 0x0001, even though the template has that bit set. Other kinds leave the
             // device alone in this case.
             d.SetU16(28, 0x0003);
             s.SetU16(28, 0x0002);
         },
         0, [](const Side& d) { EXPECT_EQ(d.U16(28), 0x0001); }},
        {"a request bit applied is the template's", Field(TemplateFieldKind::RequestBit, 28, 0x0002), 1,
         [](Side&, Side& s) { s.SetU16(28, 0x0002); }, 1, [](const Side& d) { EXPECT_EQ(d.U16(28), 0x0002); }},
        {"a value within the limits", Field(TemplateFieldKind::Real, 12, 0, 0, 52, 60), 1,
         [](Side& d, Side& s) {
             // The limits come from the device. The template's own limit fields are still 0 and
             // would not let 42.5 through.
             d.SetReal(52, 1.0);
             d.SetReal(60, 100.0);
             s.SetReal(12, 42.5);
         },
         1, [](const Side& d) { EXPECT_EQ(d.Real(12), 42.5); }},
        {"a value above the maximum takes it, and group 3 does not count it applied",
         Field(TemplateFieldKind::Real, 12, 0, 0, 52, 60), 1,
         [](Side& d, Side& s) {
             // 250.0 is replaced by the maximum 100.0 and written, but the answer is 0, so a
             // caller can tell that the value was not taken as given.
             d.SetReal(60, 100.0);
             s.SetReal(12, 250.0);
         },
         0, [](const Side& d) { EXPECT_EQ(d.Real(12), 100.0); }},
        {"a value below the minimum takes it", Field(TemplateFieldKind::Real, 12, 0, 0, 52, 60), 1,
         [](Side& d, Side& s) {
             // -3.0 lies below 5.0, so the minimum is written and, as with the maximum, the bit is
             // not answered.
             d.SetReal(52, 5.0);
             d.SetReal(60, 100.0);
             s.SetReal(12, -3.0);
         },
         0, [](const Side& d) { EXPECT_EQ(d.Real(12), 5.0); }},
        {"not a number is not taken", Field(TemplateFieldKind::Real, 12, 0), 1,
         [](Side& d, Side& s) {
             // Every ordered comparison with a NaN is false, so limits alone would not stop it; it
             // has to be refused on its own, and the device keeps 7.0.
             d.SetReal(12, 7.0);
             s.SetReal(12, std::nan(""));
         },
         0, [](const Side& d) { EXPECT_EQ(d.Real(12), 7.0); }},
        {"a scale the device shows", Field(TemplateFieldKind::Scale, 10, 0x0003), 1,
         [](Side& d, Side& s) {
             d.SetU16(10, 1);
             s.SetU16(10, 2);
         },
         1, [](const Side& d) { EXPECT_EQ(d.U16(10), 2u); }},
        {"a scale the device does not show", Field(TemplateFieldKind::Scale, 10, 0x0003), 1,
         [](Side& d, Side& s) {
             // 8 has no bit in common with the mask 0x0003, so the device keeps its scale and the
             // bit is not answered.
             d.SetU16(10, 1);
             s.SetU16(10, 8);
         },
         0, [](const Side& d) { EXPECT_EQ(d.U16(10), 1u); }},
        {"a value that is no scale, though its bits are the device's", Field(TemplateFieldKind::Scale, 10, 0x0003), 1,
         [](Side& d, Side& s) {
             // 3 passes a plain test against the mask 0x0003 but combines two scales, so the value
             // must also be a single valid one.
             d.SetU16(10, 1);
             s.SetU16(10, 3);
         },
         0, [](const Side& d) { EXPECT_EQ(d.U16(10), 1u); }},
        {"a text that fits", Field(TemplateFieldKind::Text, 68, 8), 1,
         [](Side& d, Side& s) {
             // The old text fills all 8 bytes with its terminator; the 3 bytes copied to the
             // template are "Hi" and its terminator.
             std::memcpy(d.timing.data() + 68, "ABCDEFG", 8);
             std::memcpy(s.timing.data() + 68, "Hi", 3);
         },
         1,
         [](const Side& d) {
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.timing.data() + 68)), "Hi");
             EXPECT_EQ(d.timing[68 + 7], 0) << "the rest of the field is cleared";
         }},
        {"a text cut to its field, terminator kept", Field(TemplateFieldKind::Text, 68, 8), 1,
         [](Side&, Side& s) { std::memcpy(s.timing.data() + 68, "Much too long", 14); }, 0,
         [](const Side& d) {
             // Of the 13 characters 7 fit, since the eighth byte is kept for the terminator. The
             // shortened text is written but answered as not applied.
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.timing.data() + 68)), "Much to");
             EXPECT_EQ(d.timing[68 + 8], 0) << "nothing written past the field";
         }},
        {"a field past the device's record is not touched", Field(TemplateFieldKind::Copy, 100, 8), 1,
         [](Side&, Side& s) { s.timing.assign(120, 0xAB); }, 0, [](const Side&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Side device;
        Side source;
        c.prepare(device, source);
        // The size is written again after prepare because the last case fills the whole record
        // with 0xAB, size included. With 120 the template does hold bytes 100 to 107, so it is the
        // device's 106 that keeps the field out.
        kx::platform::StoreLE32(source.timing.data(), static_cast<uint32_t>(source.timing.size()));
        kx::TemplateRecords into = device.Records();
        const kx::TemplateField fields[] = {c.field};
        // The table has a single field, so the answer speaks for that field alone.
        EXPECT_EQ(kx::MergeTemplateGroup(fields, TemplateGroup::General3, c.bits, into, source.Records()), c.applied);
        c.check(device);
    }
}

// The thermometer's table: group 1's three timing values are limited to the instrument's maxima at 60,
// 68 and 76 (the third also to its minimum at 52); group 2's text to 64 characters.
TEST(TemplateMerge, ThermometerFields) {
    // One table serves both merges below; the group argument selects which of its fields take
    // part.
    const auto fields = kx::TemplateFieldsOf(7);
    Side device;
    Side source;
    // The limits are set on the device only: a minimum of 2.0 for the third value and the three
    // maxima.
    device.SetReal(52, 2.0);
    device.SetReal(60, 15300.0);
    device.SetReal(68, 255.0);
    device.SetReal(76, 255.0);
    source.SetReal(12, 20000.0);
    source.SetReal(20, 30.0);
    source.SetReal(28, 1.0);
    // All four flag bits are offered, but the request 0x000E leaves out bit 0, so the device ends
    // with 0x000E.
    source.SetU16(4, 0x000F);
    kx::TemplateRecords into = device.Records();
    // 20000.0 is cut to 15300.0, 30.0 passes and 1.0 is raised to 2.0, yet all three bits are
    // answered. Group 1 counts a limited value as applied, unlike group 3 in the cases above.
    EXPECT_EQ(kx::MergeTemplateGroup(fields, TemplateGroup::General1, 0x000E, into, source.Records()), 0x000Eu);
    EXPECT_EQ(device.Real(12), 15300.0);
    EXPECT_EQ(device.Real(20), 30.0);
    EXPECT_EQ(device.Real(28), 2.0);
    EXPECT_EQ(device.U16(4), 0x000E);

    std::vector<uint8_t> deviceInformation = Side::Sized(264);
    std::vector<uint8_t> sourceInformation = Side::Sized(264);
    // 100 characters without a terminator after the 64th; the merge has to stop at its own limit,
    // not at the end of the text.
    std::memset(sourceInformation.data() + 68, 'x', 100);
    kx::TemplateRecords deviceSide;
    deviceSide.Set(TemplateRecord::Information, deviceInformation.data());
    kx::TemplateRecords sourceSide;
    sourceSide.Set(TemplateRecord::Information, sourceInformation.data());
    // The bit is answered although the text was cut to 64 characters, whereas the shortened text
    // in group 3 was not counted.
    EXPECT_EQ(kx::MergeTemplateGroup(fields, TemplateGroup::General2, 0x0004, deviceSide, sourceSide), 0x0004u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(deviceInformation.data() + 68)), std::string(64, 'x'));
}

} // namespace
