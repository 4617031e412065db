#pragma once
// The serial side of the host's command interface: `ports` and the five link
// commands, registered into the host's command table. Arguments are one JSON
// object with lower-camel-case keys; byte sequences travel as arrays of
// integers 0 to 255. Each command may run on any worker thread: the link
// commands serialise on the PortLink's lock, `ports` takes none.
//
//   ports         {}                                  -> [PortInfo...]
//   link_open     {name, baud, rts, dtr}              -> null
//   link_send     {bytes}                             -> null
//   link_receive  {waitMs}                            -> [bytes...] (possibly empty)
//   link_discard  {}                                  -> null
//   link_close    {}                                  -> null
#include <nlohmann/json.hpp>

#include "host/command_table.hpp"
#include "host/link/link.hpp"
#include "host/serial/port_info.hpp"

namespace qelva::host {

// Adds the six commands; `link` must outlive `table`.
void add_link_commands(CommandTable& table, PortLink& link);

// One `ports` entry: {"name","usb","serialNumber","product","upl410"}, with
// null for what is not known.
nlohmann::json port_info_json(const serial::PortInfo& port);

}  // namespace qelva::host
