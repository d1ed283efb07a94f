// SPDX-License-Identifier: MIT
// Where the system offers no copy between two open files that fsnap uses
// (Windows has none between two handles; POSIX systems other than Linux),
// fsnap's own byte loop copies (see copyInSystem in fast_copy.hpp).
#include "platform/fast_copy.hpp"
#include "platform/file.hpp"

namespace fsnap::platform {

FastCopy copyInSystem(File& /*src*/, File& /*dst*/, std::error_code& /*error*/) {
    return FastCopy::unsupported;
}

}  // namespace fsnap::platform
