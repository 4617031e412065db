import { describe, expect, test } from "vitest";
import { hex } from "./hex";
import { TraceLog } from "./trace";

// 2026-12-13 08:05:03.042 UTC
const AT_080503_042 = Date.UTC(2026, 11, 13, 8, 5, 3, 42);

describe("trace log", () => {
  test.each([
    [AT_080503_042, "08:05:03.042"],
    [Date.UTC(2026, 0, 1, 0, 0, 0, 0), "00:00:00.000"],
    [Date.UTC(2026, 0, 1, 23, 59, 59, 999), "23:59:59.999"],
    [Date.UTC(2026, 0, 1, 13, 7, 9, 5) + 0.75, "13:07:09.005"],
  ])("time of day of %d is %s", (ms, text) => {
    expect(new TraceLog(() => ms).timeOfDay()).toBe(text);
  });

  test("the bytes named secret are written as ** in both directions, within the bytes there are", () => {
    const log = new TraceLog(() => AT_080503_042);
    const request = Uint8Array.of(0x01, 0x10, 0x05, 0x29, 0x37, 0x33, 0xaa, 0xbb);
    const answer = Uint8Array.of(0x01, 0x03, 0x02, 0x37);
    log.exchange("08:05:03.000", request, answer, 1, {
      tx: [[4, 2], [6, 2]],
      rx: [[3, 2], [5, 2]],
      rxHead: [0x01, 0x03, 0x02],
      rxLength: 7,
    });
    expect(log.lines).toEqual(["08:05:03.000 TX 01 10 05 29 ** ** ** **", "08:05:03.042 RX 01 03 02 **  [4 B]"]);
    expect(log.timings[0].request).toBe("01 10 05 29");
  });

  test("notes are stamped, restart empties only the lines, text ends in a line feed", () => {
    const log = new TraceLog(() => AT_080503_042);
    expect(log.text()).toBe("\n");
    log.note("first");
    log.discarded.push(1);
    log.exchange("08:05:03.000", Uint8Array.of(1, 0x11, 0x60, 0, 0x80), Uint8Array.of(0xab), 1.5);
    expect(log.text()).toBe(
      "08:05:03.042 -- first\n08:05:03.000 TX 01 11 60 00 80\n08:05:03.042 RX AB  [1 B]\n",
    );
    log.restart();
    log.note("second");
    expect(log.text()).toBe("08:05:03.042 -- second\n");
    expect(log.timings).toEqual([{ request: "01 11 60 00", answerBytes: 1, ms: 1.5 }]);
    expect(log.discarded).toHaveLength(1);
  });

  test("hex text", () => {
    expect(hex([])).toBe("");
    expect(hex([0, 0x0a, 0xff, 0x12, 0xab])).toBe("00 0A FF 12 AB");
  });
});
