#pragma once
// The two languages the tool speaks; messages, labels and numbers follow them.

namespace qelva::rules {

enum class Lang { de, en };

}  // namespace qelva::rules
