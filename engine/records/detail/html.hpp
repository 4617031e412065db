#pragma once
// The few pieces of HTML the reports are made of. Every text that comes from
// a document or a description goes through escape(): a tag or a label is
// outside input, and the file is opened in a browser.
#include <string>
#include <string_view>

namespace qelva::records::detail {

std::string escape(std::string_view text);

// <tag class="cls">escaped text</tag>; no class attribute for an empty class.
std::string element(std::string_view tag, std::string_view cls, std::string_view text);

// The page around a body: language, title, the print style sheet.
std::string document_page(std::string_view lang, std::string_view title, std::string_view body);

}  // namespace qelva::records::detail
