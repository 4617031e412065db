/*
 * Formats configuration values for the terminal: shown_value renders a field's value in display
 * form, text_width counts UTF-8 characters, and table_text aligns rows of such texts into columns.
 * Cells are escaped with terminal_text before they are measured, so the escaped text is what gets
 * aligned.
 */
#include "cli/config_table.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cli/terminal_text.hpp"
#include "cli/texts.hpp"
#include "engine/rules/display_number.hpp"

namespace qelva::cli {

// Characters, not bytes: labels and units carry umlauts, "°" and "Ω".
std::size_t text_width(std::string_view text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "°C" is three bytes
    // but two characters.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

const std::string& label_of(const devices::Label& label, rules::Lang lang) {
    return lang == rules::Lang::de ? label.de : label.en;
}

std::string plain_number(double n) {
    // Non-finite values and a failed conversion go straight to number_text; otherwise the 12-digit
    // text is parsed back first, so 0.1+0.2 is rounded to 0.3 before number_text formats it.
    if (!std::isfinite(n)) return rules::number_text(n);
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::general, 12);
    if (ec != std::errc{}) return rules::number_text(n);
    return rules::number_text(rules::parse_number(std::string_view(buf, static_cast<std::size_t>(end - buf))).value_or(n));
}

std::string shown_value(const rules::ParamField& field, rules::Lang lang) {
    const rules::EditValue& value = field.value;
    if (std::holds_alternative<std::monostate>(value)) return "–";
    if (const auto* b = std::get_if<bool>(&value)) return yes_no(lang, *b);
    if (const auto* text = std::get_if<std::string>(&value)) {
        // An enumeration value that matches no option falls through and shows its raw text.
        if (field.kind == rules::Kind::enumeration) {
            for (const auto& option : field.options) {
                if (option.value == *text) return label_of(option.label, lang);
            }
        }
        return *text;
    }
    const std::string number = rules::display_number(lang, std::get<double>(value), field.divisor);
    return field.unit ? number + " " + *field.unit : number;
}

std::string table_text(const std::vector<std::vector<std::string>>& given) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : given) {
        auto& shown = rows.emplace_back();
        for (const auto& cell : row) shown.push_back(terminal_text(cell));
    }
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Widths grow to the longest row, so rows with fewer cells still line up with the others.
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], text_width(row[i]));
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line = " ";
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += " " + row[i];
            // The last cell gets no padding; every other cell is padded to its column's width plus
            // one blank, which together with the blank in front of the next cell makes the
            // two-blank gap.
            if (i + 1 < row.size()) line += std::string(widths[i] - text_width(row[i]) + 1, ' ');
        }
        // Removes trailing blanks, such as those left by an empty last cell.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

}  // namespace qelva::cli
