/*
 * Reads Windows port names and USB instance ids as plain text, with no system calls. COM names are
 * accepted with or without the device-path prefix and rewritten as that path. Instance ids are
 * split at backslashes and ampersands, and vendor and product are each read by one helper as
 * exactly four hex digits after a key compared without case.
 */
#include "host/serial/detail/windows_ids.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qelva::serial::detail {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // Both characters go through unsigned char because toupper is undefined for
               // negative values other than EOF.
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

// Four hex digits after `key` ("VID_") in one '&'-separated part.
std::optional<std::uint16_t> hex_field(std::string_view part, std::string_view key) {
    // The part must be exactly the key plus four characters, so "PID_6001&MI_00" fails on its
    // length alone. from_chars must then consume all four as hex digits, in either case.
    if (!starts_with_ignoring_case(part, key) || part.size() != key.size() + 4) return std::nullopt;
    const std::string_view digits = part.substr(key.size());
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<unsigned> com_port_number(std::string_view name) {
    if (starts_with_ignoring_case(name, "\\\\.\\")) name.remove_prefix(4);
    if (!starts_with_ignoring_case(name, "COM")) return std::nullopt;
    const std::string_view digits = name.substr(3);
    // A leading zero is refused, so "COM05" and "COM0" give nothing. "com12" gives 12, and any
    // number above 255 gives nothing.
    if (digits.empty() || digits.front() == '0') return std::nullopt;
    unsigned number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size() || number > 255) return std::nullopt;
    return number;
}

std::optional<std::string> com_device_path(std::string_view name) {
    const auto number = com_port_number(name);
    if (!number) return std::nullopt;
    // The number is rewritten, so "com5" and "\\.\COM5" both become the upper-case "\\.\COM5".
    return "\\\\.\\COM" + std::to_string(*number);
}

std::optional<UsbInstance> parse_usb_instance_id(std::string_view instance_id) {
    // Three parts: the enumerator, the hardware ids, the instance.
    const auto first = instance_id.find('\\');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = instance_id.find('\\', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::string_view enumerator = instance_id.substr(0, first);
    const std::string_view hardware = instance_id.substr(first + 1, second - first - 1);
    const std::string_view instance = instance_id.substr(second + 1);
    // The enumerator must be exactly three letters, USB in any case, and the instance part must
    // hold no further backslash.
    if (enumerator.size() != 3 || !starts_with_ignoring_case(enumerator, "USB")) return std::nullopt;
    if (instance.empty() || instance.find('\\') != std::string_view::npos) return std::nullopt;

    const auto ampersand = hardware.find('&');
    if (ampersand == std::string_view::npos) return std::nullopt;
    const auto vendor = hex_field(hardware.substr(0, ampersand), "VID_");
    // Anything after the product id ("&MI_00", "&REV_0600") is an interface
    // or a revision, not the device with its serial number.
    const auto product = hex_field(hardware.substr(ampersand + 1), "PID_");
    if (!vendor || !product) return std::nullopt;

    UsbInstance usb{UsbIds{*vendor, *product}, std::nullopt};
    if (instance.find('&') == std::string_view::npos) usb.serial_number = std::string(instance);
    return usb;
}

}  // namespace qelva::serial::detail
