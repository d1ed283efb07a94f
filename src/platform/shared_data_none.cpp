// SPDX-License-Identifier: MIT
// Systems whose file systems do not say which data files share: the bytes
// are always compared.
#include "platform/file.hpp"
#include "platform/shared_data.hpp"

namespace fsnap::platform {

bool sharesAllData(File& /*a*/, File& /*b*/) { return false; }

}  // namespace fsnap::platform
