#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The machine's time zone and the list of the system's zones, from the tz database.
//
// A bias is in minutes with UTC = local time + bias (west of Greenwich positive), the sense the
// library's files and records use.
namespace kx::platform {

// The bias of the machine's standard time, daylight saving never included (in summer the local clock runs
// ahead of it). This is the bias data files store beside a separate daylight state, and the bias the
// zones of ZoneDisplayNames are listed by. It is the current wall clock's (CurrentZone), so a test's fake
// clock with a zone of its own sets it too.
int32_t CurrentTimeZoneBias();

// The standard-time bias of a POSIX TZ rule such as "CET-1CEST,M3.5.0,M10.5.0/3" (-60) or
// "<+0530>-5:30" (-330); nullopt when the rule cannot be read.
std::optional<int32_t> StandardBiasOfRule(std::string_view rule);

// Display texts such as "(UTC+01:00) Europe/Berlin" of every zone of the tz database whose standard
// bias equals the given one, ordered by zone name. The zones are those of zone.tab (zone1970.tab when
// it is missing) in $TZDIR, else /usr/share/zoneinfo; each zone's standard bias is the rule at the end
// of its compiled file. The list of a folder is read once and kept. Empty when nothing can be read.
std::vector<std::string> ZoneDisplayNames(int32_t standardBias);

} // namespace kx::platform
