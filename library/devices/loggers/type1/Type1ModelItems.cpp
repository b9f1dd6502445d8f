#include "devices/loggers/type1/Type1Model.h"

// Stand-in until this file is written: every operation fails.
namespace kx {

uint32_t Type1Model::FormatItem(char*, ByteBuffer&, uint32_t, uint32_t) {
    return 0;
}
uint32_t Type1Model::StoreItem(ByteBuffer&, const void*, uint32_t, uint32_t) {
    return 0;
}
uint32_t Type1Model::FlagOption(ByteBuffer&, uint32_t, uint32_t) {
    return 0;
}
uint32_t Type1Model::SetOption(ByteBuffer&, uint32_t, uint32_t, uint32_t) {
    return 0;
}
bool Type1Model::SampleInterval(uint32_t*, ByteBuffer&) {
    return false;
}
uint32_t Type1Model::WriteLength(uint32_t) const {
    return 0;
}
bool Type1Model::MakeWriteBlock(ByteBuffer&, const uint8_t*, uint32_t) {
    return false;
}
bool Type1Model::CheckSettingsChecksum(ByteBuffer&) {
    return false;
}
bool Type1Model::CheckDataAreaRecord(ByteBuffer&) {
    return false;
}
bool Type1Model::ClockTime(DateTimeValue*, uint16_t) {
    return false;
}
bool Type1Model::FillAlarmFlags(uint8_t*, uint32_t, uint32_t, ByteBuffer&) {
    return false;
}
bool Type1Model::ReadPointTable(PointTable&, const uint8_t*, Channel*) {
    return false;
}

} // namespace kx
