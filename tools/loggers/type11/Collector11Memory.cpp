/*
 * Lays a collector out as a type-9 memory of the type-5 series, so the layout rules are the ones
 * that memory applies. LayoutSettings hands the data area's size and raw bytes over as the log's
 * and passes the other settings through. The constructor and CheckCollector11Settings both go
 * through it, so the settings checked are the settings built.
 */
#include "tools/loggers/type11/Collector11Memory.h"

namespace kx::tools::collector11 {

bool HasDataReadSpace(HardwareVersion version) {
    return logger5::HasLogReadSpace(kMemoryType, version);
}

logger5::Logger5Settings LayoutSettings(const Collector11Settings& s) {
    logger5::Logger5Settings laid;
    laid.type = kMemoryType;
    laid.hardware = s.hardware;
    laid.modelWord = s.modelWord;
    laid.dataVersion = s.dataVersion;
    laid.serial = s.serial;
    laid.password = s.password;
    laid.passwordOn = s.passwordOn;
    laid.memoryOption = s.memoryOption;
    laid.logSize = s.dataSize;
    laid.items = s.items;
    laid.groups = s.groups;
    laid.mainRaw = s.mainRaw;
    laid.item42Raw = s.item42Raw;
    laid.logRaw = s.dataRaw;
    return laid;
}

std::string CheckCollector11Settings(const Collector11Settings& s) {
    std::string why = logger5::CheckLogger5Settings(LayoutSettings(s));
    // The laid-out memory calls the data area its log.
    if (why.starts_with("a log of")) {
        // The 8 is the length of "a log of", so the rest of the message follows unchanged; each
        // case below cuts its own prefix the same way.
        why = "a data area of" + why.substr(8);
    } else if (why.starts_with("area 1 (the log) holds the log's")) {
        why = "area 1 (the data area) holds the data area's" + why.substr(32);
    } else if (why.starts_with("area 3 (the main space before the log)")) {
        why = "area 3 (the main space before the data area)" + why.substr(38);
    } else if (why.starts_with("area 4 (the region of item 42)")) {
        why = "area 4 (the block of item 42)" + why.substr(30);
    }
    return why;
}

Collector11Memory::Collector11Memory(const Collector11Settings& settings) : memory_(LayoutSettings(settings)) {}

} // namespace kx::tools::collector11
