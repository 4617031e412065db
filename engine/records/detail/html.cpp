#include "engine/records/detail/html.hpp"

namespace qelva::records::detail {

namespace {

// Self-contained: no fonts, images or scripts from anywhere, so the file
// reads the same on any machine and prints as it shows. A4 portrait; the
// groups flow in two columns and a group never breaks across columns or pages.
constexpr std::string_view style = R"(
:root { color-scheme: light; }
* { box-sizing: border-box; }
body { margin: 0 auto; max-width: 1040px; padding: 24px; color: #1A1A1A; background: #FFFFFF;
  font: 13px/1.45 "Noto Sans", "Segoe UI", Arial, Helvetica, sans-serif; }
h1 { margin: 0; font-size: 20px; font-weight: 600; }
h2 { margin: 0 0 4px; font-size: 14px; font-weight: 600; color: #8F4800; }
.head { display: flex; justify-content: space-between; align-items: flex-start; gap: 16px;
  padding-bottom: 8px; margin-bottom: 12px; border-bottom: 3px solid #EF7800; }
.device { margin: 2px 0 0; font-size: 16px; font-weight: 600; }
.sil { margin: 2px 0 0; color: #6A6B6D; }
.damaged { margin: 2px 0 0; color: #B00020; font-weight: 600; }
.mono { font-family: "Noto Sans Mono", Consolas, "DejaVu Sans Mono", monospace; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; vertical-align: top; padding: 2px 6px; border-bottom: 1px solid #D5D7DB;
  overflow-wrap: anywhere; }
thead th { font-weight: 600; color: #6A6B6D; border-bottom: 1px solid #BABCC0; }
table.facts { width: auto; min-width: 300px; }
table.facts th { font-weight: 600; color: #6A6B6D; padding-right: 12px; white-space: nowrap; }
.groups { column-count: 2; column-gap: 24px; }
.group { break-inside: avoid; page-break-inside: avoid; margin: 0 0 14px; }
.group td:first-child { width: 55%; }
.record .group td:first-child { width: 40%; }
.tag { display: inline-block; margin-left: 6px; padding: 0 6px; border-radius: 8px; font-size: 11px;
  background: #F0F2F7; color: #505052; }
.tag-auto { background: #FDF2E6; color: #8F4800; }
tr.changed td { background: #FDF2E6; }
tr.changed td:first-child::before { content: "\25CF\00A0"; color: #EF7800; }
.section { margin: 0 0 16px; break-inside: avoid; page-break-inside: avoid; }
.outcome { margin: 6px 0 0; font-weight: 600; color: #1F9937; }
.note { margin: 2px 0 0; color: #6A6B6D; }
.signoff { margin: 20px 0 0; padding-top: 8px; border-top: 1px solid #BABCC0; break-inside: avoid;
  page-break-inside: avoid; }
.signoff .lines { display: flex; gap: 24px; }
.signoff .line { flex: 1 1 0; padding-top: 40px; }
.signoff .line:last-child { flex-grow: 1.6; }
.signoff .line span { display: block; padding-top: 2px; border-top: 1px solid #1A1A1A; color: #6A6B6D;
  font-size: 11px; }
@page { size: A4 portrait; margin: 12mm 12mm 14mm; }
@media print {
  body { max-width: none; padding: 0; font-size: 8.5pt; line-height: 1.35; }
  h1 { font-size: 14pt; }
  h2 { font-size: 9.5pt; }
  .device { font-size: 11pt; }
  .tag { font-size: 7pt; }
  th, td { padding: 1px 4px; }
  .groups { column-gap: 8mm; }
  .group { margin-bottom: 3mm; }
  .signoff { margin-top: 6mm; padding-top: 2mm; }
  .signoff .lines { gap: 8mm; }
  .signoff .line { padding-top: 12mm; }
  .signoff .line span { font-size: 7.5pt; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)";

}  // namespace

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string element(std::string_view tag, std::string_view cls, std::string_view text) {
    std::string out = "<";
    out += tag;
    if (!cls.empty()) {
        out += " class=\"";
        out += cls;
        out += '"';
    }
    out += '>';
    out += escape(text);
    out += "</";
    out += tag;
    out += '>';
    return out;
}

std::string document_page(std::string_view lang, std::string_view title, std::string_view body) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"";
    out += lang;
    out += "\">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<title>" + escape(title) + "</title>\n<style>";
    out += style;
    out += "</style>\n</head>\n";
    out += body;
    out += "</html>\n";
    return out;
}

}  // namespace qelva::records::detail
