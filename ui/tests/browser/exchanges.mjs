// Reading a device's exchanges back: which bytes a write's commit read from
// the device before it wrote, so a test can check that the backup holds them,
// and which requests write.

/** Whether a request writes: a PR write (command 0x81) or a Modbus FC16. */
export function isWriteRequest(request) {
  return request[1] === 0x81 || request[1] === 0x10;
}

/** The data bytes of a read answer (PR: after the echoed 7-byte header; Modbus FC03/04: after the byte count), or null for another telegram. */
export function readPayload({ request, answer }) {
  if (request.length === 9 && answer.length > 9 && answer.slice(0, 7).every((b, i) => b === request[i])) return answer.slice(7, -2);
  if (request.length === 8 && (request[1] === 3 || request[1] === 4) && answer[1] === request[1]) return answer.slice(3, -2);
  return null;
}

/** What the commit read from the device before it wrote: the reads after the file was chosen, up to the first write. */
export function regionReadBeforeWrite(exchanges, since) {
  const bytes = [];
  for (const e of exchanges.filter((x) => x.at >= since)) {
    const payload = readPayload(e);
    if (payload === null) break;
    bytes.push(...payload);
  }
  return bytes;
}
