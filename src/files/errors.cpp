// fsnap's own error codes.
#include "files/files.hpp"

namespace fsnap {
namespace {

class Category final : public std::error_category {
public:
    [[nodiscard]] const char* name() const noexcept override { return "fsnap"; }
    [[nodiscard]] std::string message(int code) const override {
        switch (static_cast<Error>(code)) {
            case Error::lineTooLong:
                return "line longer than " + std::to_string(maxLineLength) + " bytes";
        }
        return "unknown error";
    }
};

}  // namespace

const std::error_category& errorCategory() {
    static const Category category;
    return category;
}

std::error_code make_error_code(Error e) { return {static_cast<int>(e), errorCategory()}; }

}  // namespace fsnap
