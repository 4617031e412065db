#pragma once
// What every load check of both description formats shares: the one way a
// failed check says where in the file it failed and what is wrong. A check returns std::expected; a caller
// running checks in order stops at the first failure with QELVA_CHECK, or
// QELVA_CHECKED for a check that also gives a value.
#include <expected>
#include <string>
#include <string_view>

#include "engine/devices/load_error.hpp"

namespace qelva::devices::detail {

// "where: what" of a failed content check.
inline std::unexpected<LoadError> fail_at(std::string_view path, std::string message) {
    return std::unexpected(LoadError::at(std::string(path), std::move(message)));
}

}  // namespace qelva::devices::detail

// Runs one check; a failure ends the calling check with the same error.
#define QELVA_CHECK(expr)                                         \
    do {                                                          \
        if (auto qelva_ok_ = (expr); !qelva_ok_) {                \
            return std::unexpected(std::move(qelva_ok_).error()); \
        }                                                         \
    } while (false)

// Runs one check that gives a value into a new variable `name`; a failure
// ends the calling check with the same error.
#define QELVA_CHECKED(name, expr) \
    auto name = (expr);           \
    if (!name) return std::unexpected(std::move(name).error())
