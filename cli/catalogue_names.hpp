#pragma once
// A device id and variant name given on the command line, checked against
// the built-in devices before anything else happens, so that a mistyped one
// is answered with the names it was probably meant to be:
// "unknown device 'rozoviz'; did you mean 'rozOviz'?",
// "ra9202 needs a variant: ZUREZI-RIZ-ERI, …".
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cli/args.hpp"

namespace qelva::cli {

// The device id exactly as the catalogue spells it, or the answer naming the
// nearest ids (all of them when none is near).
std::expected<void, std::string> check_device_id(std::string_view device);

// The device, and the variant it needs: one of its own when it has variants,
// none when it has none.
std::expected<void, std::string> check_device_variant(std::string_view device, std::optional<std::string_view> variant);

// The device (and variant) names an invocation gives, each where the
// command takes it: DEVICE of description, factory-config and fields (with
// its variant for the latter two), and --device.
std::expected<void, std::string> check_catalogue_names(const Invocation& inv);

}  // namespace qelva::cli
