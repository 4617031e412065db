#pragma once
// `qelva fields DEVICE [VARIANT]`: the parameter fields of a built-in device
// as the page offers them, for finding the ids that --set, a value sheet's
// header and a configuration file use. Each with its block, id, label, unit,
// range in display units, the options of a choice and whether it can be
// written: an aligned table in the language asked for, or JSON.
#include <ostream>

#include "cli/args.hpp"

namespace qelva::cli {

int run_fields(const Invocation& inv, std::ostream& out, std::ostream& err);

}  // namespace qelva::cli
