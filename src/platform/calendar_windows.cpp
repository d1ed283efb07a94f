// SPDX-License-Identifier: MIT
// The local calendar of any moment, through the system's time zone with the
// daylight-saving rules of that moment's year (UTC when none can be read).
#include "platform/clock.hpp"

#include <windows.h>

namespace fsnap::platform {

LocalTime localTimeAt(std::int64_t seconds) {
    // FILETIME counts 100-nanosecond ticks since 1601.
    const auto ticks = static_cast<std::uint64_t>(seconds * 10'000'000 + 116444736000000000LL);
    const FILETIME moment{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    ::FileTimeToSystemTime(&moment, &utc);
    // The zone's rules for that year, then the conversion by them: the same
    // as SystemTimeToTzSpecificLocalTimeEx, which Wine does not have.
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    TIME_ZONE_INFORMATION rules{};
    if (::GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID ||
        !::GetTimeZoneInformationForYear(utc.wYear, &zone, &rules) ||
        !::SystemTimeToTzSpecificLocalTime(&rules, &utc, &local))
        local = utc;
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

}  // namespace fsnap::platform
