#pragma once
// Virtual adapters: simulated devices served on a pseudo-terminal (by
// `qelva sim`) announce themselves here so that `ports` of a program started
// for simulators lists them beside the real adapters (enumerate.hpp), and the
// page connects to them like to a UPL410, labelled as simulated.
//
// The registry is a directory of the user's own, one small JSON file per
// adapter, written by the serving process and removed when it stops:
//
//   $XDG_RUNTIME_DIR/qelva/adapters/<pid>-<n>.json   (or /tmp/qelva-<uid>/adapters)
//   {"name":"ve3114","path":"/dev/pts/4","pid":4711,"serialNumber":"SIM4711"}
//
// A process that dies leaves its file behind; an entry whose process is gone
// or whose path no longer exists is stale and never listed. Directories that
// are not the user's own and private (mode 0700) are not trusted: another
// local user could otherwise plant an adapter that leads the link to a
// terminal of theirs.
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "host/serial/error.hpp"
#include "host/serial/port_info.hpp"

namespace qelva::serial {

struct VirtualAdapter {
    std::string name;           // what is simulated, shown to the user: the capture's name, "ve3114"
    std::string path;           // the port name `link_open` takes
    std::string serial_number;  // lets the page find the adapter again under a new path
    long pid = 0;               // the serving process (set by register_adapter)
    friend bool operator==(const VirtualAdapter&, const VirtualAdapter&) = default;
};

// $XDG_RUNTIME_DIR/qelva/adapters when XDG_RUNTIME_DIR is set to an absolute
// path, else /tmp/qelva-<uid>/adapters. Read from the environment at each call.
std::filesystem::path adapter_directory();

// Owns one registry file and removes it when destroyed or unregistered.
class AdapterRegistration {
public:
    AdapterRegistration() = default;
    explicit AdapterRegistration(std::filesystem::path file) : file_(std::move(file)) {}
    AdapterRegistration(AdapterRegistration&& other) noexcept;
    AdapterRegistration& operator=(AdapterRegistration&& other) noexcept;
    AdapterRegistration(const AdapterRegistration&) = delete;
    AdapterRegistration& operator=(const AdapterRegistration&) = delete;
    ~AdapterRegistration();

    const std::filesystem::path& file() const { return file_; }
    // Removes the file; does nothing the second time.
    void unregister();

private:
    std::filesystem::path file_;
};

// Registers `adapter` as served by this process (its `pid` is ignored and the
// caller's own used), creating the directory when needed, and clears stale
// entries left by processes that died. Name, path and serial number must not
// be empty; the path must be valid UTF-8.
std::expected<AdapterRegistration, Error> register_adapter(
    const VirtualAdapter& adapter, const std::filesystem::path& directory = adapter_directory());

// The live adapters of the registry in file-name order. A missing or
// untrusted directory, unreadable or malformed files and stale entries are
// skipped: listing never fails.
std::vector<VirtualAdapter> list_virtual_adapters(
    const std::filesystem::path& directory = adapter_directory());

// How `ports` lists a virtual adapter: named by its path, not USB, with its
// serial number and the product text "simulated {name}", and taken as a
// UPL410. No real adapter lacks USB ids, so the page can tell them apart.
PortInfo virtual_port_info(const VirtualAdapter& adapter);

}  // namespace qelva::serial
