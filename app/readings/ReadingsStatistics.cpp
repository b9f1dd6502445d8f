/*
 * Tallies readings by group: index_ maps a key to the position that its entries in keys_ and
 * stats_ share.
 */
#include "app/readings/ReadingsStatistics.h"

namespace kx::app {

void GroupStatistics::Count(const std::string& key, const std::string& levelText) {
    auto [place, added] = index_.try_emplace(key, keys_.size());
    if (added) {
        keys_.push_back(key);
        stats_.emplace_back();
    }
    stats_[place->second].Add(levelText);
}

} // namespace kx::app
