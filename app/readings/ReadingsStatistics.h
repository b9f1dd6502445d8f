#pragma once

#include "app/shared/AppGlobals.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

// The under, OK and over counts of the readings of a grouped view, per group key, for the graph: keys are
// found through a hash map and kept in the order they were first met (the graph's bars follow that order).
namespace kx::app {

class GroupStatistics {
public:
    // Counts one reading's level text ("Low" under, "High" over, anything else OK) into Key's group,
    // adding the group when Key is new.
    void Count(const std::string& key, const std::string& levelText);
    size_t GroupCount() const { return keys_.size(); }
    bool Empty() const { return keys_.empty(); }
    // The keys in the order they were first met, and each one's counts.
    const std::vector<std::string>& Keys() const { return keys_; }
    const TStatsArray& Statistics(size_t index) const { return stats_[index]; }

private:
    std::vector<std::string> keys_;
    std::vector<TStatsArray> stats_;
    std::unordered_map<std::string, size_t> index_;
};

} // namespace kx::app
