/*
 * Holds two device descriptions as raw JSON text, one for the PR protocol and one for Modbus, that
 * the loader and codec tests start from. It also gives a helper that applies an RFC 6902 patch to
 * a fixture and returns the changed text. Load checks pair such a patch with the error path and
 * message it must produce in a LoadCase, which gtest prints by its patch. Other tests rely on the
 * exact lines, array indices and defaults of these texts, so editing a fixture shifts expected
 * line and column numbers, index-based patch paths and default images.
 */
#pragma once
// Small descriptions that exercise every kind of key, and helpers to load a
// variant of them changed by a JSON patch.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"

namespace qelva::devices::test {

inline const char* const pr_fixture = R"({
  "$schema": "./schema/pr-device.schema.json",
  "id": "testPr",
  "protocol": "pr",
  "deviceNo": "0x3114",
  "serial": {"baudRate": 115200, "rts": true, "dtr": false},
  "maxReadLength": 64,
  "locations": [
    {"location": 1, "name": "internalRam", "start": "0x0", "end": "0x5FF"},
    {"location": 3, "name": "configurationFlash", "start": "0x0", "end": "0x7F", "note": "one page"}
  ],
  "identification": {"block": "config", "deviceNoField": "deviceNo"},
  "product": "TEST-1",
  "groups": [{"id": "input", "label": {"de": "Eingang", "en": "Input"}}],
  "layouts": {
    "config": [
      {"id": "deviceNo", "offset": "0x00", "type": "u16le", "default": 12564},
      {"id": "inputType", "offset": "0x02", "type": "enum", "storage": "u8",
       "values": {"0x00": "temp", "0x03": "curr", "0x04": "volt"}, "default": "temp", "group": "input",
       "label": {"de": "Eingangsart", "en": "Input type"}},
      {"id": "tag", "offset": "0x03", "type": "ascii", "length": 6, "default": "TAGNO"},
      {"id": "flagA", "offset": "0x09", "type": "bits", "mask": "0x01"},
      {"id": "flagB", "offset": "0x09", "type": "bits", "mask": "0x0C"},
      {"id": "useCalib", "offset": "0x0A", "type": "bool", "default": false},
      {"id": "level", "offset": "0x0B", "type": "u8", "range": {"min": 0, "max": 9}, "default": 3},
      {"id": "password", "offset": "0x0C", "type": "u16le", "secret": true, "default": 0},
      {"id": "aOutLo", "offset": "0x0E", "type": "i32le", "default": -5, "divisor": 10},
      {"id": "calib", "offset": "0x12", "type": "f32le", "default": 0.1,
       "visibleIf": [{"field": "inputType", "in": ["curr", "volt"]}, {"field": "useCalib", "in": [true]}],
       "unit": {"byField": "inputType", "values": {"0x03": "mA", "0x04": "V"}}},
      {"id": "bias", "offset": "0x16", "type": "f32le", "hidden": true, "note": "written back unchanged"},
      {"id": "spare", "offset": "0x1A", "type": "bytes", "length": 2, "default": "BD 12"}
    ],
    "live": [
      {"id": "value", "offset": "0x00", "type": "i16le"}
    ]
  },
  "blocks": [
    {"id": "config", "layout": "config", "location": 3, "address": "0x00", "length": 30,
     "crc": {"offset": "0x1C", "order": "be"},
     "write": {"address": "0x00", "length": 64, "chunk": 32,
               "activate": {"location": 1, "address": "0x10A", "value": "0x01"}}},
    {"id": "recovery", "layout": "config", "location": 3, "address": "0x40", "length": 30,
     "crc": {"offset": "0x1C", "order": "le"}},
    {"id": "live", "layout": "live", "live": true, "location": 1, "address": "0x100", "length": 2}
  ],
  "sources": ["test sheet"],
  "note": "fixture"
})";

// The Modbus config block spans registers 0..8. sensorType and threeWire share register 0 (masks
// 0x00FF and 0x0100), alarmType and delay share register 6 (0x00FE and 0xFF00), and inputLow takes
// registers 3–4 as an i32. inputLow's divisor follows sensorType: 10000 for 0x30, otherwise 1000.
// outputLow's range 3500..20000 applies to the raw value, so its default 4 under scale 1000 is raw
// 4000. identity starts at register 100, and process reads the input table as live values.
inline const char* const modbus_fixture = R"({
  "$schema": "./schema/modbus-device.schema.json",
  "id": "testMb",
  "protocol": "modbus",
  "name": "MB-1",
  "serial": {"baudRate": 9600, "rts": true, "dtr": false},
  "slave": 1,
  "identification": {"block": "identity", "field": "unitType", "equals": "MB-1"},
  "groups": [{"id": "input", "label": {"de": "Eingang", "en": "Input"}}],
  "blocks": [
    {"id": "config", "table": "holding", "start": 0, "count": 9, "writable": true, "fields": [
      {"id": "sensorType", "register": 0, "type": "bits", "mask": "0x00FF",
       "values": {"0x30": "current_5a", "0x31": "current_25ma"}, "default": "current_25ma", "group": "input"},
      {"id": "threeWire", "register": 0, "type": "bits", "mask": "0x0100", "default": true},
      {"id": "engineeringUnit", "register": 1, "type": "ascii", "registers": 2, "default": "mA"},
      {"id": "inputLow", "register": 3, "type": "i32", "default": 4,
       "scale": {"byField": "sensorType", "values": {"0x30": 10000}, "default": 1000},
       "unit": {"fromField": "engineeringUnit"}},
      {"id": "outputLow", "register": 5, "type": "u16", "range": {"min": 3500, "max": 20000}, "scale": 1000,
       "default": 4, "unit": "mA"},
      {"id": "alarmType", "register": 6, "type": "bits", "mask": "0x00FE",
       "values": {"0x0": "disabled", "0x4": "high"}, "default": "high"},
      {"id": "delay", "register": 6, "type": "bits", "mask": "0xFF00", "range": {"min": 0, "max": 99}, "default": 0},
      {"id": "damping", "register": 7, "type": "u16", "range": {"min": 1, "max": 100}, "default": 1,
       "visibleIf": [{"field": "threeWire", "in": [true]}]},
      {"id": "lastDate", "register": 8, "type": "raw", "registers": 1, "default": "00 00", "readOnly": true}
    ]},
    {"id": "identity", "table": "holding", "start": 100, "count": 6, "fields": [
      {"id": "unitType", "register": 100, "type": "ascii", "registers": 4},
      {"id": "password", "register": 104, "type": "ascii", "registers": 2, "secret": true}
    ]},
    {"id": "process", "table": "input", "live": true, "start": 0, "count": 3, "fields": [
      {"id": "inputValue", "register": 0, "type": "i32", "unit": {"fromField": "engineeringUnit", "block": "config"}},
      {"id": "outputValue", "register": 2, "type": "u16", "scale": 1000}
    ]}
  ],
  "write": {"configMode": true, "settleMs": 9000},
  "sources": ["test sheet"]
})";

// The fixture changed by an RFC 6902 patch, as text.
inline std::string patched(const char* fixture, const char* patch) {
    // nlohmann parses both texts and applies the patch, throwing if an operation cannot apply.
    // dump writes one line with keys in sorted order, so the result keeps none of the fixture's
    // line layout; tests that check positions edit the text instead.
    return nlohmann::json::parse(fixture).patch(nlohmann::json::parse(patch)).dump();
}

// One load check: a patch and the error it must give.
struct LoadCase {
    // An RFC 6902 patch array as text, applied to the fixture through patched.
    const char* patch;
    // The dotted location the error must name, such as blocks.config.damping; the check puts
    // "invalid device file at " before it.
    const char* path;
    // The expected error text that follows the path and ": ".
    const char* message;
};

// gtest finds this overload when printing parameters, so a failing case is shown by its patch
// rather than as raw struct bytes.
inline void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.patch; }

}  // namespace qelva::devices::test
