/*
 * Turns an export kind into a newly built, unopened text writer, sharing three writer classes
 * among all the kinds. The kind is range-checked first, so that a null from the construction step
 * can be read as lack of memory.
 */
#include "files/TextExportFactory.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "files/DelimitedTextExport.h"
#include "files/FormattedTextExport.h"
#include "files/SaveRecord.h"
#include "files/SylkExport.h"

#include <new>

namespace kx {

namespace {

// The object for a kind, with the variant that leaves out the kind's sections.
FileStream* Make(ConnectionRecord* connection, uint32_t kind, const void* saveRecord) {
    // Kinds of one class differ only in the constructor's separator or last argument.
    switch (kind) {
    case kSaveKindComma:
        // The nothrow form gives null when memory runs out, which the caller tests for; plain new
        // would throw past that test.
        return new (std::nothrow) DelimitedTextExport(connection, saveRecord, kSeparatorComma, 0);
    case kSaveKindFormatted:
        return new (std::nothrow) FormattedTextExport(connection, saveRecord, 0);
    case kSaveKindSylk:
        return new (std::nothrow) SylkExport(connection, saveRecord, 0);
    case kSaveKindTab:
        return new (std::nothrow) DelimitedTextExport(connection, saveRecord, kSeparatorTab, 0);
    case kSaveKindCommaNoDateTime:
        return new (std::nothrow) DelimitedTextExport(connection, saveRecord, kSeparatorComma, 1);
    case kSaveKindCommaNoReading:
        return new (std::nothrow) DelimitedTextExport(connection, saveRecord, kSeparatorComma, 2);
    case kSaveKindSylkReadingsByNumber:
        return new (std::nothrow) SylkExport(connection, saveRecord, 13);
    case kSaveKindSylkReadingsByDate:
        return new (std::nothrow) SylkExport(connection, saveRecord, 14);
    case kSaveKindTabNoDateTime:
        return new (std::nothrow) DelimitedTextExport(connection, saveRecord, kSeparatorTab, 1);
    case kSaveKindTabNoReading:
        return new (std::nothrow) DelimitedTextExport(connection, saveRecord, kSeparatorTab, 2);
    default:
        return nullptr;
    }
}

} // namespace

FileStream* CreateTextExport(ConnectionRecord* connection, uint32_t kind, const void* saveRecord) {
    // Must match the switch: a kind let through without a case would be reported as out of memory.
    // Kind 1, or 0x1002 with its wide-text bit left on, ends here with no error recorded.
    if (kind < kSaveKindComma || kind > kSaveKindTabNoReading) {
        return nullptr;
    }
    FileStream* stream = Make(connection, kind, saveRecord);
    if (stream == nullptr) {
        ReportError(connection, kErrorOutOfMemory);
    }
    return stream;
}

} // namespace kx
