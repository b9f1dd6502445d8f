// A picture field's typed text as a user types or pastes it, under any data type, mask, limits and notation:
// validating, converting, converting back and stepping never read or write outside their buffers. A text that
// validates converts; a converted value's text that validates converts to a value whose text is the same.
//
// Byte 0: bits 0-3 the data type, bits 4-5 the integer notation (decimal, hexadecimal, octal, binary), bit 6
// Wrap, bit 7 a regional decimal comma. Byte 1: bits 0-1 the decimal places, bits 2-7 how much longer than
// the mask the field is. Byte 2: bit 0 takes the next 20 bytes as the low and high limits (raw range form),
// else the limits are equal (unset); bit 1 a negative step; bits 2-7 the step's size. Then the mask up to the
// first line feed, and the text.
#include "app/widgets/base/ZivIntlSup.h"
#include "app/widgets/entry/ZivPictureTypes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace kx::widgets;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The widths a field's run has in the set's date and time masks.
bool FieldWidthFits(char field, size_t width) {
    switch (field) {
    case 'y':
        return width == 2 || width == 4;
    case 'n':
        return width >= 3 && width <= 15;
    case 't':
        return width >= 1 && width <= 5;
    default:
        return width == 2;
    }
}

// A date or time mask whose every field (a letter the conversions read, either case) is one run of its
// usual width: only such a mask shows every value in a text that reads back to it. Others (a day in one
// position, two day runs, a year of twenty) show only what they can.
bool WellFormedFields(TPictureDataType type, const std::string& mask) {
    const std::string_view fields = type == TPictureDataType::pftDate ? "dmny" : "hmst";
    std::array<int, 26> runs{};
    for (size_t pos = 0; pos < mask.size();) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(mask[pos])));
        size_t end = pos + 1;
        while (end < mask.size() && std::tolower(static_cast<unsigned char>(mask[end])) == c) {
            ++end;
        }
        if (fields.find(c) != std::string_view::npos &&
            (++runs[static_cast<size_t>(c - 'a')] > 1 || !FieldWidthFits(c, end - pos))) {
            return false;
        }
        pos = end;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    static TZivIntlSup intl;
    const uint8_t flags = data[0];
    const uint8_t shape = data[1];
    const uint8_t stepByte = data[2];
    std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);

    TPictureTypeContext context;
    context.type = static_cast<TPictureDataType>(flags & 0x0F);
    const int notation = (flags >> 4) & 3;
    context.hexadecimal = notation == 1;
    context.octal = notation == 2;
    context.binary = notation == 3;
    const bool wrap = (flags & 0x40) != 0;
    intl.DecimalChar = (flags & 0x80) != 0 ? ',' : '.';
    context.decimalPlaces = shape & 3;
    context.intl = &intl;
    context.epoch = 1950;
    if ((stepByte & 1) != 0 && rest.size() >= 20) {
        std::memcpy(context.low.data(), rest.data(), 10);
        std::memcpy(context.high.data(), rest.data() + 10, 10);
        rest.remove_prefix(20);
    }
    const double delta = ((stepByte & 2) != 0 ? -1.0 : 1.0) * (stepByte >> 2) / 4.0;

    const size_t newline = rest.find('\n');
    context.mask = std::string(rest.substr(0, std::min<size_t>(newline, kMaxEditLength)));
    const std::string text(newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1));
    context.maxLength = std::min(static_cast<int>(context.mask.size()) + (shape >> 2), kMaxEditLength);

    // Room for any type's value, and a String's whole field.
    std::array<uint8_t, kMaxEditLength + 1> first{};
    std::array<uint8_t, kMaxEditLength + 1> second{};
    const size_t room =
        context.type == TPictureDataType::pftString ? static_cast<size_t>(context.maxLength) + 1 : size_t{10};

    const uint16_t code = ValidatePictureText(context, text, text);
    Check(code == 0 || (code >= 256 && code <= 262 && code != 258));
    const bool converted = PictureTextToData(context, text, text, std::span<uint8_t>(first.data(), room));
    Check(code != 0 || converted);
    if (converted) {
        const std::string shown = PictureDataToText(context, std::span<const uint8_t>(first.data(), room));
        Check(shown.size() <= static_cast<size_t>(kMaxEditLength));
        const bool dateOrTime = context.type == TPictureDataType::pftDate || context.type == TPictureDataType::pftTime;
        if ((!dateOrTime || WellFormedFields(context.type, context.mask)) &&
            ValidatePictureText(context, shown, shown) == 0) {
            Check(PictureTextToData(context, shown, shown, std::span<uint8_t>(second.data(), room)));
            const std::string again = PictureDataToText(context, std::span<const uint8_t>(second.data(), room));
            Check(again == shown);
        }
    }
    const auto stepped = StepPictureText(context, text, text, delta, wrap);
    if (stepped) {
        Check(stepped->size() <= static_cast<size_t>(kMaxEditLength));
        // An integer or character step lands within the limits.
        const auto type = static_cast<int>(context.type);
        if (type == static_cast<int>(TPictureDataType::pftChar) ||
            (type >= static_cast<int>(TPictureDataType::pftLongInt) &&
             type <= static_cast<int>(TPictureDataType::pftShortInt))) {
            Check(ValidatePictureText(context, *stepped, *stepped) != 256);
        }
    }
    return 0;
}
