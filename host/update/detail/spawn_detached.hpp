#pragma once
// Starts a program in its own session, with the default signal handling and
// stdin from /dev/null, and does not wait for it: a helper thread reaps it so
// that no zombie is left while the host keeps running. No shell is involved;
// `args` reach the program as they are. Fails with
// "could not start {program}: {system error text}".
#include <expected>
#include <string>
#include <vector>

namespace qelva::host::detail {

enum class Lookup { exact_path, search_path };

std::expected<void, std::string> spawn_detached(const std::string& program, const std::vector<std::string>& args,
                                                Lookup lookup);

}  // namespace qelva::host::detail
