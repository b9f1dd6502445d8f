/*
 * Loads a table of numbered strings, checks it once and then looks up texts by id. Both
 * constructors copy the bytes into data_ and run Parse, which fills entries_ or throws, so no
 * object is left with a half-checked table. GetString relies on those checks and reads data_
 * without testing bounds again.
 */
#include "app/widgets/base/Zivsrmgr.h"

#include "app/widgets/base/ZivExceptions.h"
#include "framework/Format.h"
#include "framework/Resources.h"
#include "framework/Text.h"
#include "platform/ByteOrder.h"

#include <algorithm>

namespace kx::widgets {

namespace {

uint32_t read32(const std::vector<uint8_t>& data, size_t at) {
    return platform::LoadLE32(data.data() + at);
}

} // namespace

TZivStringResource::TZivStringResource(const std::string& resourceName) {
    const std::span<const uint8_t> resource = fw::FindResource(fw::ResourceType::RCData, resourceName);
    if (resource.empty()) {
        throw EZivException(fw::Format("The string resource %s is missing", {resourceName}));
    }
    data_.assign(resource.begin(), resource.end());
    Parse(resourceName);
}

TZivStringResource::TZivStringResource(std::span<const uint8_t> data) : data_(data.begin(), data.end()) {
    Parse("image");
}

void TZivStringResource::Parse(const std::string& name) {
    auto damaged = [&name](const char* why) {
        return EZivException(fw::Format("The string resource %s is damaged: %s", {name, std::string(why)}));
    };
    if (data_.size() < 8 || !std::equal(data_.begin(), data_.begin() + 4, "STR0")) {
        throw damaged("no STR0 header");
    }
    const uint64_t count = read32(data_, 4);
    // A 32-bit count times 12 fits in 64 bits, so a huge count fails the next test instead of
    // wrapping round. That test also limits the reserve below.
    const uint64_t tableEnd = 8 + 12 * count;
    if (tableEnd > data_.size()) {
        throw damaged("the entry table runs past the end");
    }
    entries_.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(8 + 12 * i);
        const Entry entry{read32(data_, at), read32(data_, at + 4), read32(data_, at + 8)};
        // Equal ids are refused too; GetString's binary search depends on this order.
        if (!entries_.empty() && entry.id <= entries_.back().id) {
            throw damaged("the ids are not in ascending order");
        }
        // Lengths count 16-bit units: with one entry the table ends at 20, and a text of length 3
        // at offset 20 needs 26 bytes in all.
        if (entry.offset < tableEnd || uint64_t{entry.offset} + 2 * uint64_t{entry.length} > data_.size()) {
            throw damaged("a text lies outside the resource");
        }
        entries_.push_back(entry);
    }
}

std::string TZivStringResource::GetString(uint32_t id) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                     [](const Entry& e, uint32_t wanted) { return e.id < wanted; });
    // The search may stop at a larger id. An entry of length 0 also gives an empty text.
    if (it == entries_.end() || it->id != id) {
        return {};
    }
    std::u16string text;
    text.reserve(it->length);
    for (uint32_t k = 0; k < it->length; ++k) {
        const size_t at = it->offset + 2 * static_cast<size_t>(k);
        text += static_cast<char16_t>(platform::LoadLE16(data_.data() + at));
    }
    return fw::TextFromUtf16(text);
}

} // namespace kx::widgets
