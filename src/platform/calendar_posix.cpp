// SPDX-License-Identifier: MIT
// The local calendar of any moment, through the C library's time zone
// (TZ, /etc/localtime; UTC when no zone can be read).
#include <ctime>

#include "platform/clock.hpp"

namespace fsnap::platform {

LocalTime localTimeAt(std::int64_t seconds) {
    const auto moment = static_cast<std::time_t>(seconds);
    std::tm fields{};
    if (::localtime_r(&moment, &fields) == nullptr) ::gmtime_r(&moment, &fields);
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
            fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

}  // namespace fsnap::platform
