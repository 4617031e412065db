#pragma once
// Configurations for the records' tests: factory settings of the built-in
// devices with some fields replaced.
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/rules/tests/documents.hpp"

namespace qelva::records::test {

using nlohmann::json;

// The rules' tests make their configurations the same way.
using rules::test::factory;
using rules::test::with_fields;

// The text between the first `from` and the next `to` after it; empty when absent.
inline std::string_view between(std::string_view text, std::string_view from, std::string_view to) {
    const auto start = text.find(from);
    if (start == std::string_view::npos) return {};
    const auto end = text.find(to, start + from.size());
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace qelva::records::test
