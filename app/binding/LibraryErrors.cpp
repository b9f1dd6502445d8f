#include "app/binding/LibraryErrors.h"

#include "app/binding/DeviceHandleHolder.h"
#include "app/binding/LibraryApi.h"
#include "app/main/MainWindowLink.h"
#include "app/shared/AppGlobals.h"
#include "framework/Application.h"
#include "framework/Text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kx::app {
namespace {

// Sizes of the message and of the context text as the library hands it over.
constexpr size_t kMessageBufferSize = 512;
constexpr uint32_t kContextBufferSize = 256;

// Codes that mean "no error to tell": nothing recorded, or the library's markers of "none".
constexpr uint32_t kNoError = 0;
constexpr uint32_t kNoErrorMarker = 0xFFFFFFFF;
constexpr uint32_t kNoErrorMarker2 = 0xFFFFFFFE;

constexpr uint32_t kTryAgainQuestionId = 8600;
constexpr uint32_t kAnyOtherCodeId = 8601;
constexpr uint32_t kApplicationTitleId = 1901;
// The text of 8601, used only when the string table itself gives no usable 8601 (a damaged resource
// module): a library error never ends in an empty box.
constexpr const char* kLastResortFormat = "An error has occurred (Code %#lx)";

// What a row formats into its text, in the order of the text's conversions.
enum class Inserts : uint8_t {
    None,
    Code,                // the error code (a "%#lx" or "0x%X" conversion)
    Context,             // the context text (a "%s" conversion)
    ExtendedThenContext, // the extended value ("%lu"), then the context text
};

// What a row does besides showing its text.
enum class Special : uint8_t {
    None,
    ShowNothing,       // cancelled by the user: no box, result 0
    RepeatAfterBox,    // the library has repaired something: after the box the caller repeats (result 1)
    AppendIllegalName, // the text chosen by the extended value follows the row's text
};

struct ErrorRow {
    std::array<uint32_t, 3> codes; // unused places are 0 (never a code that reaches the table)
    uint32_t id;
    uint32_t secondId; // 0: none; else its text follows the first id's text
    Inserts inserts;
    bool noRetry; // clears offerRetry for the rest of the call
    Special special;
};

constexpr ErrorRow Row(std::array<uint32_t, 3> codes, uint32_t id, Inserts inserts = Inserts::None,
                       bool noRetry = false, Special special = Special::None, uint32_t secondId = 0) {
    return ErrorRow{codes, id, secondId, inserts, noRetry, special};
}

constexpr bool kNoRetry = true;

// Searched top to bottom; the first row holding the code wins. A code without a row takes text 8601.
constexpr ErrorRow kErrorRows[] = {
    Row({0x20000001}, 8603),
    Row({0x20000003}, 8602, Inserts::Code),
    Row({0x20000004}, 8606, Inserts::None, kNoRetry, Special::RepeatAfterBox),
    Row({0x20000005}, 8607),
    Row({0x20000007}, 8609),
    Row({0x20000008}, 8602, Inserts::Code),
    Row({0x2000003E}, 8691, Inserts::None, kNoRetry),
    Row({0x2000003F}, 8692, Inserts::None, kNoRetry),
    Row({0x20000040}, 8693, Inserts::None, kNoRetry),
    Row({0x20000009}, 8611, Inserts::Context, kNoRetry),
    Row({0x2000000A}, 8612, Inserts::ExtendedThenContext, kNoRetry),
    Row({0x2000000B}, 8613, Inserts::Context, kNoRetry),
    Row({0x2000000C}, 8614, Inserts::Context, kNoRetry),
    Row({0x2000000D}, 8615, Inserts::None, kNoRetry),
    Row({0x2000000E}, 8302, Inserts::None, kNoRetry),
    Row({0x2000000F}, 8303, Inserts::None, kNoRetry),
    Row({0x20000010}, 9610, Inserts::None, kNoRetry, Special::None, 9611),
    Row({0x20000011}, 8619, Inserts::None, kNoRetry),
    Row({0x20000012}, 8620),
    Row({0x20000013}, 8602, Inserts::Code),
    Row({0x20000014, 0x20000015}, 8682),
    Row({0x20000016}, 8624),
    Row({0x20000017}, 8625),
    Row({0x20000018}, 8626),
    Row({0x20000019}, 8602, Inserts::Code, false, Special::AppendIllegalName),
    Row({0x2000001A}, 9612, Inserts::None, kNoRetry, Special::None, 9613),
    Row({0x2000001B}, 8629),
    Row({0x2000001D}, 8631),
    Row({0x2000001F}, 8633),
    Row({0x20000020}, 8634, Inserts::Context),
    Row({0x20000021}, 8635),
    Row({0x20000041}, 8694),
    Row({0x2000003B}, 8661),
    Row({0x2000003C}, 8662),
    Row({0x20000042}, 8695, Inserts::None, kNoRetry),
    Row({0x20000022}, 8636),
    Row({0x20000023}, 8637, Inserts::Code),
    Row({0x20000024}, 0, Inserts::None, false, Special::ShowNothing),
    Row({0x2000003D}, 8663),
    Row({0x20000025}, 9614, Inserts::None, kNoRetry, Special::None, 9615),
    Row({0x20000026}, 8681, Inserts::None, kNoRetry),
    Row({0x20000027}, 8641, Inserts::None, kNoRetry),
    Row({0x20000028}, 8642, Inserts::Context),
    Row({0x20000029, 0x2000002A, 0x2000002B}, 8602, Inserts::Code),
    Row({0x2000002C, 0x2000002D, 0x2000002E}, 8682),
    Row({0x20000043}, 8696, Inserts::Context, kNoRetry),
    Row({0x2000002F, 0x20000044}, 8649, Inserts::Context),
    Row({0x20000030}, 8650, Inserts::Context),
    Row({0x20000031}, 8651),
    Row({0x20000032}, 8652, Inserts::Context),
    Row({0x20000033}, 8653, Inserts::Context),
    Row({0x20000034}, 8654),
    Row({0x20000035}, 8655),
    Row({0x20000045}, 8697),
    Row({0x20000036}, 8656),
    Row({0x20000037}, 8657),
    Row({0x20000038}, 8658),
    Row({0x20000039}, 8659),
    Row({0x2000003A}, 8660),
    Row({0x2000004C}, 8700, Inserts::Code),
    // System error codes the library passes on (file, sharing and device errors).
    Row({2}, 8802, Inserts::Context),
    // A missing folder: the user reads the same "cannot find" text with the path, not a bare code.
    Row({3}, 8802, Inserts::Context),
    Row({5}, 8805, Inserts::Context),
    Row({0x13}, 8819, Inserts::Context),
    Row({0x20}, 8832, Inserts::Context),
    Row({0x21}, 8833, Inserts::Context),
    Row({0x70}, 8912),
};

// The texts added after the 0x20000019 message for the extended values 1 to 4.
constexpr uint32_t kIllegalNameIds[] = {8664, 8666, 8665, 8667};

const ErrorRow* FindRow(uint32_t code) {
    for (const ErrorRow& row : kErrorRows) {
        for (uint32_t rowCode : row.codes) {
            if (rowCode != 0 && rowCode == code) {
                return &row;
            }
        }
    }
    return nullptr;
}

// One value to format into a text: a number or a text.
struct InsertValue {
    uint32_t number = 0;
    const char* text = nullptr; // non-null: a text
};

// One conversion of a format text: the characters from the end of the previous one to its own end.
struct FormatPiece {
    std::string format;
    enum Kind : uint8_t { Literal, Signed, Unsigned, Text } kind = Literal;
    bool longArgument = false;
};

// Splits a format text into pieces of one conversion each. Only the conversions the message texts use are
// accepted: d, i, u, o, x, X (with or without "l") and s, with flags, width and precision as digits. Anything
// else ("%n", "%p", "*", other length modifiers, a lone "%" at the end) gives nothing: such a text is not
// formatted at all.
std::optional<std::vector<FormatPiece>> SplitFormat(const std::string& format) {
    std::vector<FormatPiece> pieces;
    size_t start = 0;
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            i = j + 1;
            continue;
        }
        while (j < format.size() && std::string_view("-+ #0").find(format[j]) != std::string_view::npos) {
            ++j;
        }
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
            ++j;
        }
        if (j < format.size() && format[j] == '.') {
            ++j;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
                ++j;
            }
        }
        FormatPiece piece;
        if (j < format.size() && format[j] == 'l') {
            piece.longArgument = true;
            ++j;
        }
        if (j >= format.size()) {
            return std::nullopt;
        }
        switch (format[j]) {
        case 'd':
        case 'i':
            piece.kind = FormatPiece::Signed;
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            piece.kind = FormatPiece::Unsigned;
            break;
        case 's':
            if (piece.longArgument) {
                return std::nullopt;
            }
            piece.kind = FormatPiece::Text;
            break;
        default:
            return std::nullopt;
        }
        piece.format = format.substr(start, j + 1 - start);
        pieces.push_back(std::move(piece));
        start = j + 1;
        i = j + 1;
    }
    if (start < format.size()) {
        pieces.push_back(FormatPiece{format.substr(start), FormatPiece::Literal, false});
    }
    return pieces;
}

// Formats the values into the text, each by the conversion that takes it, into at most 511 characters.
// Values beyond the text's conversions are left out; a text that asks for more values than given, or for a
// number where a text is given (or the reverse), or that holds a conversion not accepted above, gives "": it
// is never handed to snprintf with arguments it does not expect. Values are only ever arguments.
std::string FormatInserts(const std::string& format, std::span<const InsertValue> values) {
    const std::optional<std::vector<FormatPiece>> pieces = SplitFormat(format);
    if (!pieces) {
        return {};
    }
    size_t conversions = 0;
    for (const FormatPiece& piece : *pieces) {
        if (piece.kind == FormatPiece::Literal) {
            continue;
        }
        if (conversions >= values.size()) {
            return {};
        }
        const bool wantsText = piece.kind == FormatPiece::Text;
        if (wantsText != (values[conversions].text != nullptr)) {
            return {};
        }
        ++conversions;
    }

    std::array<char, kMessageBufferSize> buffer{};
    size_t used = 0;
    size_t next = 0;
    for (const FormatPiece& piece : *pieces) {
        if (used >= buffer.size() - 1) {
            break;
        }
        char* out = buffer.data() + used;
        const size_t room = buffer.size() - used;
        int written = 0;
        switch (piece.kind) {
        case FormatPiece::Literal: {
            // The text after the last conversion: only "%%" is left in it to turn into "%".
            std::string text;
            for (size_t k = 0; k < piece.format.size(); ++k) {
                text += piece.format[k];
                if (piece.format[k] == '%') {
                    ++k;
                }
            }
            written = std::snprintf(out, room, "%s", text.c_str());
            break;
        }
        case FormatPiece::Text:
            written = std::snprintf(out, room, piece.format.c_str(), values[next++].text);
            break;
        case FormatPiece::Unsigned: {
            const uint32_t value = values[next++].number;
            written = piece.longArgument
                          ? std::snprintf(out, room, piece.format.c_str(), static_cast<unsigned long>(value))
                          : std::snprintf(out, room, piece.format.c_str(), static_cast<unsigned>(value));
            break;
        }
        case FormatPiece::Signed: {
            // Printed as the 32-bit signed value the code or number stands for.
            const auto value = static_cast<int32_t>(values[next++].number);
            written = piece.longArgument ? std::snprintf(out, room, piece.format.c_str(), static_cast<long>(value))
                                         : std::snprintf(out, room, piece.format.c_str(), static_cast<int>(value));
            break;
        }
        }
        if (written < 0) {
            return {};
        }
        used += std::min(static_cast<size_t>(written), room - 1);
    }
    return std::string(buffer.data(), used);
}

// The message of one row, built from the row's id(s) and inserts. The extended value and the context text are
// read from the library only when the row formats them in.
std::string BuildRowMessage(const ErrorRow& row, uint32_t code, DeviceHandle* handle) {
    uint32_t extended = 0;
    std::array<char, kContextBufferSize> buffer{};
    if (row.inserts == Inserts::ExtendedThenContext || row.special == Special::AppendIllegalName) {
        extended = LibGetLastErrorEx(handle);
    }
    // The library's context texts are file and device names as the file system holds them (UTF-8); the
    // messages are in the program's own code page.
    std::string context;
    if (row.inserts == Inserts::Context || row.inserts == Inserts::ExtendedThenContext) {
        LibGetLastErrorContext(handle, buffer.data(), kContextBufferSize);
        buffer.back() = '\0';
        context = fw::TextFromUtf8(buffer.data());
    }

    std::vector<InsertValue> values;
    switch (row.inserts) {
    case Inserts::None:
        break;
    case Inserts::Code:
        values.push_back(InsertValue{code, nullptr});
        break;
    case Inserts::Context:
        values.push_back(InsertValue{0, context.c_str()});
        break;
    case Inserts::ExtendedThenContext:
        values.push_back(InsertValue{extended, nullptr});
        values.push_back(InsertValue{0, context.c_str()});
        break;
    }

    std::string message = FormatInserts(LoadResourceString(row.id), values);
    if (row.secondId != 0) {
        message += FormatInserts(LoadResourceString(row.secondId), values);
    }
    if (row.special == Special::AppendIllegalName && extended >= 1 && extended <= std::size(kIllegalNameIds)) {
        message += LoadResourceString(kIllegalNameIds[extended - 1]);
    }
    return message;
}

} // namespace

int ReportLibraryError(const MainWindowLink* form, const DeviceHandleHolder* holder, bool offerRetry) {
    if (form != nullptr && form->IsClosing()) {
        return 0;
    }
    // Without a bound library there is no error to read (and no call can have failed).
    if (holder == nullptr || LibraryApi() == nullptr) {
        return 0;
    }
    DeviceHandle* handle = holder->Handle();
    const uint32_t code = LibGetLastError(handle);
    if (code == kNoError || code == kNoErrorMarker || code == kNoErrorMarker2) {
        return 0;
    }

    const ErrorRow* row = FindRow(code);
    if (row != nullptr && row->special == Special::ShowNothing) {
        return 0;
    }
    std::string message;
    if (row != nullptr) {
        message = BuildRowMessage(*row, code, handle);
        if (row->noRetry) {
            offerRetry = false;
        }
    }
    if (message.empty()) {
        const InsertValue codeValue{code, nullptr};
        message = FormatInserts(LoadResourceString(kAnyOtherCodeId), std::span(&codeValue, 1));
        if (message.empty()) {
            message = FormatInserts(kLastResortFormat, std::span(&codeValue, 1));
        }
    }

    const std::string caption = LoadResourceString(kApplicationTitleId);
    if (offerRetry) {
        message += ' ';
        message += LoadResourceString(kTryAgainQuestionId);
        return fw::MessageBox(message, caption, fw::MB_YESNO | fw::MB_ICONQUESTION) == fw::IDYES ? 1 : 0;
    }
    fw::MessageBox(message, caption, fw::MB_OK | fw::MB_ICONERROR);
    return row != nullptr && row->special == Special::RepeatAfterBox ? 1 : 0;
}

} // namespace kx::app
