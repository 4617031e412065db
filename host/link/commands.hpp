#pragma once
// The serial side of the host's command interface: `ports` and the five link
// commands, registered into the host's command table. Arguments are one JSON
// object with lower-camel-case keys; byte sequences travel as arrays of
// integers 0 to 255. Each command may run on any worker thread: the link
// commands serialise on the PortLink's lock, `ports` takes none.
//
//   ports         {}                                  -> [PortInfo...]
//   link_open     {name, baud, rts, dtr}              -> null (a listed port only, see PortAccess)
//   link_send     {bytes}                             -> null
//   link_receive  {waitMs}                            -> [bytes...] (possibly empty)
//   link_discard  {}                                  -> null
//   link_close    {}                                  -> null
#include <nlohmann/json.hpp>

#include "host/command_table.hpp"
#include "host/link/link.hpp"
#include "host/serial/enumerate.hpp"
#include "host/serial/port_info.hpp"

namespace qelva::host {

inline constexpr const char* not_listed_port_text = "not a listed serial port";

// Which ports the commands reach.
struct PortAccess {
    // `ports` lists the registered virtual adapters (simulators) too.
    serial::VirtualAdapters virtual_adapters = serial::VirtualAdapters::leave_out;
    // `link_open` opens only a port that `ports` lists at that moment, and
    // fails with not_listed_port_text otherwise: a script in the page must
    // not open and reconfigure any other terminal of the user. The
    // command-line program opens the port its user names.
    bool listed_ports_only = true;
};

// Adds the six commands; `link` must outlive `table`.
void add_link_commands(CommandTable& table, PortLink& link, PortAccess access = {});

// One `ports` entry: {"name","usb","serialNumber","product","upl410"}, with
// null for what is not known.
nlohmann::json port_info_json(const serial::PortInfo& port);

}  // namespace qelva::host
