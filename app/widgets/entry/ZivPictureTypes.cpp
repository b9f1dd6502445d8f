#include "app/widgets/entry/ZivPictureTypes.h"

namespace kx::widgets {

uint16_t ValidatePictureText(const TPictureTypeContext&, std::string_view, std::string_view) {
    return 0;
}

bool PictureTextToData(const TPictureTypeContext&, std::string_view, std::string_view, std::span<uint8_t>) {
    return false;
}

std::string PictureDataToText(const TPictureTypeContext&, std::span<const uint8_t>) {
    return {};
}

std::optional<std::string> StepPictureText(const TPictureTypeContext&, std::string_view, std::string_view, double,
                                           bool) {
    return std::nullopt;
}

} // namespace kx::widgets
