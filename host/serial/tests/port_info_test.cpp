/*
 * Table-driven checks of `recognise_port`, which turns an enumerated port into a `PortInfo`, and
 * of `format_usb_ids`. Each case gives an `EnumeratedPort` with its name, USB ids, serial number,
 * enumerated product text, a fifth field and a bus-reported text. It is paired with the expected
 * name, ids, serial number, chosen product text and `upl410` flag. Together the cases show the
 * rules: a port without USB ids keeps only its name, and the bus text replaces the enumerated one
 * only when there is a serial number and the bus text is present. The flag needs ids 0403:6001 and
 * "UPL410" somewhere in the chosen text.
 */
#include "host/serial/port_info.hpp"

#include <gtest/gtest.h>

namespace qelva::serial {
namespace {

using std::nullopt;

struct Case {
    const char* what;
    EnumeratedPort port;
    PortInfo expected;
};

// The only id pair that sets the flag in these cases; 0403:6015 of the same vendor does not.
constexpr UsbIds adapter{0x0403, 0x6001};

// The fifth field of each port never shows up in the expected result, whatever its value.
const Case cases[] = {
    {"a non-USB port drops whatever else the enumeration said",
     {"/dev/ttyS0", nullopt, "X1", "UPL410", "maker", "UPL410"},
     {"/dev/ttyS0", nullopt, nullopt, nullopt, false}},
    {"the bus-reported text replaces the enumerated one when there is a serial number",
     {"/dev/ttyUSB0", adapter, "A1B2", "USB Serial Port", "maker", "UPL410 USB adapter"},
     {"/dev/ttyUSB0", adapter, "A1B2", "UPL410 USB adapter", true}},
    {"a bus-reported text without the adapter's name wins over an enumerated one with it",
     {"/dev/ttyUSB0", adapter, "A1B2", "UPL410", nullopt, "FT232R USB UART"},
     {"/dev/ttyUSB0", adapter, "A1B2", "FT232R USB UART", false}},
    {"a failed bus lookup keeps the enumerated text",
     {"/dev/ttyUSB1", adapter, "A1B2", "UPL410", nullopt, nullopt},
     {"/dev/ttyUSB1", adapter, "A1B2", "UPL410", true}},
    {"without a serial number no lookup result is used",
     {"/dev/ttyUSB2", adapter, nullopt, "FT232R USB UART", nullopt, "UPL410"},
     {"/dev/ttyUSB2", adapter, nullopt, "FT232R USB UART", false}},
    {"without a serial number the enumerated text alone can recognise the adapter",
     {"/dev/ttyUSB2", adapter, nullopt, "UPL410", nullopt, nullopt},
     {"/dev/ttyUSB2", adapter, nullopt, "UPL410", true}},
    {"another vendor's converter is never the adapter",
     {"/dev/ttyUSB3", UsbIds{0x067B, 0x2303}, "S", "UPL410", nullopt, "UPL410"},
     {"/dev/ttyUSB3", UsbIds{0x067B, 0x2303}, "S", "UPL410", false}},
    {"another product id of the same vendor is never the adapter",
     {"/dev/ttyUSB3", UsbIds{0x0403, 0x6015}, "S", nullopt, nullopt, "UPL410"},
     {"/dev/ttyUSB3", UsbIds{0x0403, 0x6015}, "S", "UPL410", false}},
    {"the name is matched case-sensitively",
     {"/dev/ttyUSB4", adapter, "S", nullopt, nullopt, "upl410"},
     {"/dev/ttyUSB4", adapter, "S", "upl410", false}},
    {"the name may stand anywhere in the text",
     {"/dev/ttyUSB4", adapter, "S", nullopt, nullopt, "Programming adapter UPL4100-B"},
     {"/dev/ttyUSB4", adapter, "S", "Programming adapter UPL4100-B", true}},
    {"no product text at all",
     {"/dev/ttyUSB5", adapter, nullopt, nullopt, "maker", nullopt},
     {"/dev/ttyUSB5", adapter, nullopt, nullopt, false}},
};

// Streaming `c.what` names the failing case, since the loop runs every case in one test.
TEST(RecognisePort, FollowsTheAdapterRules) {
    for (const Case& c : cases) {
        EXPECT_EQ(recognise_port(c.port), c.expected) << c.what;
    }
}

// Vendor comes first, then a colon, each as four upper-case hex digits; e.g. 0x00EF is padded to
// "00EF".
TEST(RecognisePort, FormatsUsbIdsAsZeroFilledUpperCaseHex) {
    EXPECT_EQ(format_usb_ids({0x0403, 0x6001}), "0403:6001");
    EXPECT_EQ(format_usb_ids({0xABCD, 0x00EF}), "ABCD:00EF");
    EXPECT_EQ(format_usb_ids({0, 0}), "0000:0000");
}

}  // namespace
}  // namespace qelva::serial
