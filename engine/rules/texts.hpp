#pragma once
// The page's text table, read by the engine: the checks' messages, reports
// and records take their words from the same table the page shows
// (ui/src/texts/table.json, compiled in byte for byte), for the page and the
// command line alike. Nothing is translated twice.
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/rules/lang.hpp"

namespace qelva::rules {

// "de" or "en"; nothing for anything else.
std::optional<Lang> parse_lang(std::string_view text);
std::string_view lang_code(Lang lang);

// The text of `key` in `lang`. A key the table lacks reads as the key
// itself, so a missing text shows instead of leaving a hole (a test checks
// that every key the engine uses is in the table).
std::string_view table_text(Lang lang, std::string_view key);
bool has_text(std::string_view key);

// The text of `key` with each "{name}" replaced by its value, in one pass:
// a value that itself holds braces (a typed entry) is never filled again.
using TextFills = std::span<const std::pair<std::string_view, std::string_view>>;
std::string filled_text(Lang lang, std::string_view key, TextFills fills);
std::string filled_text(Lang lang, std::string_view key,
                        std::initializer_list<std::pair<std::string_view, std::string_view>> fills);

// A number as the language writes it, without grouping: 4.5 reads "4,5" in
// German. The shortest text that reads back to the same number; a field's
// value reads by display_number, with the decimals of its divisor.
std::string number_text(Lang lang, double n);

}  // namespace qelva::rules
