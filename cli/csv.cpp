/*
 * Splits text into records of string fields in one pass, with a field buffer and a record buffer
 * that the separator and line-break branches flush into the result. An inner loop reads a quoted
 * field whole and counts the line breaks inside it, and a flag then allows only a separator or
 * line end after the closing quote. Errors return at once with a line number; on success the
 * records come back in order.
 */
#include "cli/csv.hpp"

namespace qelva::cli {

std::expected<std::vector<CsvRecord>, std::string> parse_csv(std::string_view text, char separator) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<CsvRecord> records;
    CsvRecord record;
    std::string field;
    std::size_t line = 1;
    std::size_t i = 0;
    const auto at_line = [&](std::size_t n, const std::string& what) {
        return std::unexpected("line " + std::to_string(n) + ": " + what);
    };
    // A record of one empty field is an empty line, which says nothing.
    const auto end_record = [&] {
        record.push_back(std::move(field));
        field.clear();
        // A line holding only "" is dropped the same way.
        if (!(record.size() == 1 && record[0].empty())) records.push_back(std::move(record));
        record.clear();
    };
    bool quoted_field = false;  // the current field was quoted and has ended
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            if (!field.empty() || quoted_field) return at_line(line, "a quote inside a field that is not quoted");
            // The start line is kept so that an unclosed quote is reported where it opened, not at
            // the end of the text.
            const std::size_t opened = line;
            ++i;
            for (;;) {
                if (i >= text.size()) return at_line(opened, "a quoted field is not closed");
                if (text[i] == '"') {
                    // A doubled quote stays in the field as one: "a""b" gives a"b.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Line breaks inside quotes are counted so that later errors name the right line.
                if (text[i] == '\n') ++line;
                field += text[i++];
            }
            quoted_field = true;
            if (i < text.size() && text[i] != separator && text[i] != '\n' && text[i] != '\r') {
                return at_line(line, "text after a quoted field");
            }
            continue;
        }
        if (c == separator) {
            record.push_back(std::move(field));
            field.clear();
            quoted_field = false;
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            // A CR must be followed by LF: "a\rb" is refused.
            if (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) return at_line(line, "a line break of CR alone");
            i += c == '\r' ? 2 : 1;
            end_record();
            quoted_field = false;
            ++line;
            continue;
        }
        if (quoted_field) return at_line(line, "text after a quoted field");
        field += c;
        ++i;
    }
    // A last record with no line break after it is kept; a text ending on a line break leaves both
    // buffers empty and adds nothing.
    if (!field.empty() || !record.empty() || quoted_field) end_record();
    return records;
}

}  // namespace qelva::cli
