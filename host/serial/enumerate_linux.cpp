// Port enumeration on Linux through libudev: every tty that belongs to a
// device (virtual consoles and pseudo-terminals have none), with the USB
// facts read from the USB device the tty hangs off. The product string of
// the device descriptor is what the kernel exposes as the device's `product`
// attribute, so the bus lookup is that same attribute.
#include <libudev.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <optional>
#include <string_view>

#include "host/serial/detail/utf8.hpp"
#include "host/serial/enumerate.hpp"

namespace qelva::serial {
namespace {

struct UdevDeleter {
    void operator()(udev* handle) const { udev_unref(handle); }
    void operator()(udev_enumerate* handle) const { udev_enumerate_unref(handle); }
    void operator()(udev_device* handle) const { udev_device_unref(handle); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

std::optional<std::string> attribute(udev_device* device, const char* name) {
    const char* value = udev_device_get_sysattr_value(device, name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return detail::valid_utf8(value);
}

std::optional<std::uint16_t> hex_attribute(udev_device* device, const char* name) {
    const char* value = udev_device_get_sysattr_value(device, name);
    if (value == nullptr) return std::nullopt;
    const std::string_view text(value);
    std::uint16_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, 16);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return number;
}

// The 8250 driver registers a fixed number of ttyS nodes whether or not a
// UART sits behind them; the serial core shows those with port type 0
// (PORT_UNKNOWN). Reading the attribute, unlike opening the port to ask,
// does not toggle the modem lines of a real port.
bool phantom_uart(udev_device* tty) {
    const char* type = udev_device_get_sysattr_value(tty, "type");
    return type != nullptr && std::string_view(type) == "0";
}

// A tty device as the enumeration lists it; nothing for a tty that is no
// port (no device node, no device behind it, a phantom UART).
std::optional<EnumeratedPort> describe_port(udev_device* device) {
    const char* devnode = udev_device_get_devnode(device);
    udev_device* parent = udev_device_get_parent(device);  // owned by `device`
    if (devnode == nullptr || parent == nullptr) return std::nullopt;
    if (phantom_uart(device)) return std::nullopt;

    EnumeratedPort port;
    port.name = detail::valid_utf8(devnode);
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    if (usb != nullptr) {
        const auto vendor = hex_attribute(usb, "idVendor");
        const auto product = hex_attribute(usb, "idProduct");
        if (vendor && product) {
            port.usb = UsbIds{*vendor, *product};
            port.serial_number = attribute(usb, "serial");
            port.product = attribute(usb, "product");
            port.manufacturer = attribute(usb, "manufacturer");
            if (port.serial_number) port.bus_product = port.product;
        }
    }
    return port;
}

}  // namespace

std::expected<std::optional<EnumeratedPort>, Error> find_system_port(const std::string& name) {
    // The device the name leads to, by its device number; a name that is no
    // character device (or a link to one under another name) lists nothing.
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return std::nullopt;
    UdevPtr<udev> context(udev_new());
    if (!context) return std::unexpected(system_error(errno != 0 ? errno : ENOMEM));
    UdevPtr<udev_device> device(udev_device_new_from_devnum(context.get(), 'c', info.st_rdev));
    if (!device) return std::nullopt;
    const char* subsystem = udev_device_get_subsystem(device.get());
    if (subsystem == nullptr || std::string_view(subsystem) != "tty") return std::nullopt;
    auto port = describe_port(device.get());
    if (!port || port->name != name) return std::nullopt;
    return port;
}

std::expected<std::vector<EnumeratedPort>, Error> enumerate_system_ports() {
    UdevPtr<udev> context(udev_new());
    if (!context) return std::unexpected(system_error(errno != 0 ? errno : ENOMEM));
    UdevPtr<udev_enumerate> enumeration(udev_enumerate_new(context.get()));
    if (!enumeration) return std::unexpected(system_error(errno != 0 ? errno : ENOMEM));
    if (const int code = udev_enumerate_add_match_subsystem(enumeration.get(), "tty"); code < 0) {
        return std::unexpected(system_error(-code));
    }
    if (const int code = udev_enumerate_scan_devices(enumeration.get()); code < 0) {
        return std::unexpected(system_error(-code));
    }

    std::vector<EnumeratedPort> ports;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
        UdevPtr<udev_device> device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!device) continue;  // gone since the scan
        if (auto port = describe_port(device.get())) ports.push_back(std::move(*port));
    }
    return ports;
}

}  // namespace qelva::serial
