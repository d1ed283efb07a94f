// SPDX-License-Identifier: MIT
#include "patch_program.hpp"

namespace fsnap::test {

std::string patchUnavailable() { return "the patch program is used on Linux only"; }

bool applyWithPatch(const std::string& /*old*/, const std::string& /*diff*/, const std::string& /*out*/) {
    return false;
}

bool applyByHeaders(const std::string& /*diff*/) { return false; }

}  // namespace fsnap::test
