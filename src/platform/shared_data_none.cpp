// SPDX-License-Identifier: MIT
// Systems whose file systems do not say which data files share: the bytes
// are always compared.
#include "platform/platform.hpp"

namespace fsnap::platform {

bool sharesAllData(File& /*a*/, File& /*b*/) { return false; }

}  // namespace fsnap::platform
