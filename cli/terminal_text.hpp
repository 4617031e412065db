#pragma once
// Text from files, devices and arguments on its way to a terminal. A
// configuration file's tag can hold escape sequences that would move the
// cursor, recolour or retitle the terminal, or overwrite what was printed
// before it (a table of changes, an error); shown escaped, it is only text.
#include <string>
#include <string_view>

namespace qelva::cli {

// `text` with every control character (C0, DEL, and C1 written in UTF-8) and
// every byte that is not part of valid UTF-8 written as \xNN, byte by byte
// ("\x1b[2J"). Umlauts, "°" and "Ω" stay as they are.
std::string terminal_text(std::string_view text);

}  // namespace qelva::cli
