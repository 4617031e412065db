// Port enumeration on Windows: the present devices of the Ports class
// (SetupAPI) that have a COM port name, each described through the
// configuration manager. The USB facts come from the USB device node above
// the port (a USB serial driver may put a node of its own in between): its
// instance id holds vendor id, product id and serial number, and its
// bus-reported device description is the product string of the USB device
// descriptor.
#include <windows.h>
// After windows.h; initguid.h before the headers whose keys it defines.
#include <initguid.h>
#include <cfgmgr32.h>
#include <devguid.h>
#include <devpkey.h>
#include <setupapi.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "host/serial/detail/utf8.hpp"
#include "host/serial/detail/wide_text_windows.hpp"
#include "host/serial/detail/windows_ids.hpp"
#include "host/serial/enumerate.hpp"

namespace qelva::serial {
namespace {

// The USB device sits at most a few nodes above its port.
constexpr int usb_search_depth = 4;

std::string text_of(const wchar_t* text) { return detail::valid_utf8(detail::utf8_from_wide(text)); }

std::optional<std::string> registry_text(DEVINST node, ULONG property) {
    wchar_t buffer[512];
    ULONG size = sizeof buffer;
    ULONG type = 0;
    if (::CM_Get_DevNode_Registry_PropertyW(node, property, &type, buffer, &size, 0) != CR_SUCCESS) {
        return std::nullopt;
    }
    if (type != REG_SZ || size < sizeof(wchar_t)) return std::nullopt;
    buffer[std::min<std::size_t>(size / sizeof(wchar_t), std::size(buffer) - 1)] = L'\0';
    if (buffer[0] == L'\0') return std::nullopt;
    return text_of(buffer);
}

std::optional<std::string> bus_reported_description(DEVINST node) {
    wchar_t buffer[512];
    ULONG size = sizeof buffer;
    DEVPROPTYPE type = 0;
    if (::CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_BusReportedDeviceDesc, &type,
                                   reinterpret_cast<BYTE*>(buffer), &size, 0) != CR_SUCCESS) {
        return std::nullopt;
    }
    if (type != DEVPROP_TYPE_STRING || size < sizeof(wchar_t)) return std::nullopt;
    buffer[std::min<std::size_t>(size / sizeof(wchar_t), std::size(buffer) - 1)] = L'\0';
    if (buffer[0] == L'\0') return std::nullopt;
    return text_of(buffer);
}

std::optional<std::string> instance_id(DEVINST node) {
    wchar_t buffer[MAX_DEVICE_ID_LEN + 1];
    if (::CM_Get_Device_IDW(node, buffer, MAX_DEVICE_ID_LEN + 1, 0) != CR_SUCCESS) return std::nullopt;
    buffer[MAX_DEVICE_ID_LEN] = L'\0';
    return detail::utf8_from_wide(buffer);
}

EnumeratedPort describe_port(std::string name, DEVINST port_node) {
    EnumeratedPort port;
    port.name = std::move(name);
    port.product = registry_text(port_node, CM_DRP_FRIENDLYNAME);
    if (!port.product) port.product = registry_text(port_node, CM_DRP_DEVICEDESC);
    port.manufacturer = registry_text(port_node, CM_DRP_MFG);
    DEVINST node = port_node;
    for (int depth = 0; depth < usb_search_depth; ++depth) {
        if (const auto id = instance_id(node)) {
            if (const auto usb = detail::parse_usb_instance_id(*id)) {
                port.usb = usb->ids;
                port.serial_number = usb->serial_number;
                if (port.serial_number) port.bus_product = bus_reported_description(node);
                break;
            }
        }
        DEVINST parent = 0;
        if (::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) break;
        node = parent;
    }
    return port;
}

struct DeviceSetDeleter {
    void operator()(void* set) const { ::SetupDiDestroyDeviceInfoList(set); }
};
using DeviceSet = std::unique_ptr<void, DeviceSetDeleter>;

// The COM port name a Ports class device was given ("COM5"), from its
// hardware key; nothing for a printer port or a device without a name.
std::optional<std::string> com_name(HDEVINFO set, SP_DEVINFO_DATA& device) {
    const HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE) return std::nullopt;
    wchar_t buffer[64];
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    const LSTATUS status =
        ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    buffer[size / sizeof(wchar_t)] = L'\0';
    std::string name = detail::utf8_from_wide(buffer);
    if (!detail::com_port_number(name)) return std::nullopt;
    return name;
}

// Calls `visit(name, node)` for each present COM port; stops when it returns true.
template <class Visit>
std::expected<void, Error> for_each_com_port(Visit visit) {
    DeviceSet set(::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT));
    if (set.get() == INVALID_HANDLE_VALUE) {
        (void)set.release();
        return std::unexpected(system_error(static_cast<int>(::GetLastError())));
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!::SetupDiEnumDeviceInfo(set.get(), index, &device)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_NO_MORE_ITEMS) return {};
            return std::unexpected(system_error(static_cast<int>(code)));
        }
        if (auto name = com_name(set.get(), device)) {
            if (visit(std::move(*name), device.DevInst)) return {};
        }
    }
}

}  // namespace

std::expected<std::vector<EnumeratedPort>, Error> enumerate_system_ports() {
    std::vector<EnumeratedPort> ports;
    auto done = for_each_com_port([&](std::string name, DEVINST node) {
        ports.push_back(describe_port(std::move(name), node));
        return false;
    });
    if (!done) return std::unexpected(done.error());
    return ports;
}

std::expected<std::optional<EnumeratedPort>, Error> find_system_port(const std::string& name) {
    // Listed under its plain name; "\\.\COM5" is the same port as "COM5",
    // but `ports` shows "COM5", so only that spelling is the listed one.
    std::optional<EnumeratedPort> found;
    auto done = for_each_com_port([&](std::string port_name, DEVINST node) {
        if (port_name != name) return false;
        found = describe_port(std::move(port_name), node);
        return true;
    });
    if (!done) return std::unexpected(done.error());
    return found;
}

}  // namespace qelva::serial
