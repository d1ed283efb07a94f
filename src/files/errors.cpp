// SPDX-License-Identifier: MIT
// fsnap's own error codes.
#include <string>

#include "files/errors.hpp"

namespace fsnap {
namespace {

class Category final : public std::error_category {
public:
    [[nodiscard]] const char* name() const noexcept override { return "fsnap"; }
    // The words for each code are the driver's (reasonText in messages.cpp),
    // where every text the user reads is written; this is the code alone,
    // for what is no message line, such as a failed test's report.
    [[nodiscard]] std::string message(int code) const override {
        return "fsnap error " + std::to_string(code);
    }
};

}  // namespace

const std::error_category& errorCategory() {
    static const Category category;
    return category;
}

std::error_code make_error_code(Error e) { return {static_cast<int>(e), errorCategory()}; }

}  // namespace fsnap
