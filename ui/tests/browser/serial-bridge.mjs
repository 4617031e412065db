// Web Serial for the page in headless Chromium, reaching real simulated
// devices: `qelva sim --pace` serves each capture on a pseudo-terminal at the
// line's pace, and a stand-in for `navigator.serial`, put into the page before
// it loads, bridges each of its ports to one of those terminals through a
// binding into this process. The browser's port chooser is a function the test
// sets; the terminal's baud rate follows each open, so the simulator paces its
// answers as a device on that line would.
import { execFile, spawn } from "node:child_process";
import { closeSync, constants, openSync, writeSync } from "node:fs";
import { ReadStream } from "node:tty";
import { promisify } from "node:util";
import { isWriteRequest } from "./exchanges.mjs";

const run = promisify(execFile);

/** One `qelva sim --pace` on its pseudo-terminal; `env` should carry a private XDG_RUNTIME_DIR. */
export async function startSim(qelva, capture, env) {
  const child = spawn(qelva, ["sim", capture, "--pace"], { env, stdio: ["ignore", "pipe", "pipe"] });
  let errors = "";
  child.stderr.on("data", (d) => (errors += d));
  const path = await new Promise((ok, fail) => {
    let out = "";
    const timer = setTimeout(() => fail(new Error(`qelva sim ${capture} gave no terminal: ${errors}`)), 30_000);
    child.stdout.on("data", (d) => {
      out += d;
      if (out.includes("\n")) {
        clearTimeout(timer);
        ok(out.split("\n")[0].trim());
      }
    });
    child.once("exit", (code) => fail(new Error(`qelva sim ${capture} ended (${code}): ${errors}`)));
  });
  return {
    path,
    stop: () =>
      new Promise((ok) => {
        if (child.exitCode !== null) return ok();
        child.once("exit", ok);
        child.kill("SIGTERM");
      }),
  };
}

/** The line of one simulator, opened as a host opens a serial port: raw, at the asked baud rate. */
class TerminalLine {
  #fd = null;
  #stream = null;
  #chunks = [];
  #waiting = null;
  #ended = false;
  // "armed": the line goes silent after the next write telegram; "cut": it is silent.
  #cut = null;

  constructor(path, log) {
    this.path = path;
    this.log = log;
  }

  async open(baud) {
    if (this.#ended) throw new Error("the adapter is gone");
    this.#fd = openSync(this.path, constants.O_RDWR | constants.O_NOCTTY | constants.O_NONBLOCK);
    await run("stty", ["-F", this.path, "raw", "-echo", String(baud)]);
    this.#chunks = [];
    this.#stream = new ReadStream(this.#fd);
    this.#stream.on("data", (chunk) => {
      this.log.push({ at: Date.now(), rx: [...chunk] });
      this.#chunks.push(...chunk);
      this.#wake({ bytes: this.#take() });
    });
    this.#stream.on("error", () => {});
  }

  #take() {
    return this.#chunks.splice(0, this.#chunks.length);
  }

  #wake(result) {
    const waiting = this.#waiting;
    this.#waiting = null;
    waiting?.(result);
  }

  /** The next bytes from the device; {closed} once the line is closed, {lost} once the adapter is gone. */
  read() {
    if (this.#ended) return { lost: true };
    if (this.#stream === null) return { closed: true };
    if (this.#chunks.length > 0) return { bytes: this.#take() };
    return new Promise((ok) => (this.#waiting = ok));
  }

  write(bytes) {
    if (this.#ended || this.#fd === null) throw new Error("the adapter is gone");
    if (this.#cut === "cut") return;
    if (this.#cut === "armed" && isWriteRequest(bytes)) this.#cut = "cut";
    this.log.push({ at: Date.now(), tx: bytes });
    writeSync(this.#fd, Uint8Array.from(bytes));
  }

  /** As a cable pulled in the middle of a write: the next write telegram arrives, nothing after it until mend(). */
  cutAfterNextWrite() {
    this.#cut = "armed";
  }

  mend() {
    this.#cut = null;
  }

  close() {
    this.#stream?.destroy();
    this.#stream = null;
    if (this.#fd !== null) closeSync(this.#fd);
    this.#fd = null;
    this.#wake({ closed: true });
  }

  /** The adapter is pulled: the line fails and stays failed. */
  end() {
    this.#ended = true;
    this.#wake({ lost: true });
    this.close();
  }
}

/**
 * The ports of one browser profile: which simulators the user granted, what
 * the port chooser answers, and the line of each port. `chooser(filters)`
 * returns a simulator's id, null for a cancelled chooser, or {name, message}
 * for a failing one. `log` holds every byte sent ({at, tx}) and received ({at, rx}).
 */
export class SerialBridge {
  granted = [];
  chooserCalls = [];
  chooser = () => null;
  log = [];
  #lines = new Map();

  constructor(sims) {
    this.sims = sims;
  }

  #line(id) {
    if (!this.#lines.has(id)) this.#lines.set(id, new TerminalLine(this.sims[id].path, this.log));
    return this.#lines.get(id);
  }

  /** What the stand-in in the page asks for. */
  async handle(op, id, arg) {
    switch (op) {
      case "granted":
        return this.granted;
      case "choose": {
        this.chooserCalls.push(arg);
        const answer = this.chooser(arg);
        if (typeof answer === "string" && !this.granted.includes(answer)) this.granted.push(answer);
        return answer;
      }
      case "open":
        await this.#line(id).open(arg.baudRate);
        return null;
      case "read":
        return this.#line(id).read();
      case "write":
        this.#line(id).write(arg);
        return null;
      case "close":
        this.#line(id).close();
        return null;
      default:
        throw new Error(`unknown bridge operation ${op}`);
    }
  }

  /** Cuts the line of `id` after its next write telegram, until `mend(id)`; the adapter stays. */
  cutAfterNextWrite(id) {
    this.#line(id).cutAfterNextWrite();
  }

  mend(id) {
    this.#line(id).mend();
  }

  /** Pulls the adapter of `id`: its line fails, and the page gets the disconnect event. */
  async unplug(page, id) {
    this.#line(id).end();
    await page.evaluate((port) => window.__serialStandIn.lose(port), id);
  }

  closeAll() {
    for (const line of this.#lines.values()) line.close();
  }
}

/**
 * The stand-in for `navigator.serial`, run in the page before its scripts
 * (addInitScript). Without `withSerial` the page gets no `navigator.serial`
 * at all, as in a browser without Web Serial. It follows the browser's
 * behaviour where the page can tell: one object per port, a chooser that
 * fails with NotFoundError when cancelled, streams that fail with a
 * NetworkError and a disconnect event at the port when the adapter is pulled.
 */
export function installSerialStandIn(withSerial) {
  if (!withSerial) {
    delete Navigator.prototype.serial;
    return;
  }
  const bridge = (op, id, arg) => window.__serialBridge(op, id, arg);
  const ports = new Map();

  class BridgedPort extends EventTarget {
    readable = null;
    writable = null;
    connected = true;
    #controller = null;

    constructor(id) {
      super();
      this.id = id;
    }

    getInfo() {
      return { usbVendorId: 0x0403, usbProductId: 0x6001 };
    }

    async open(options) {
      if (this.readable || this.writable) throw new DOMException("The port is already open.", "InvalidStateError");
      if (!this.connected) throw new DOMException("Failed to open serial port.", "NetworkError");
      await bridge("open", this.id, options);
      this.readable = new ReadableStream({
        start: (controller) => void (this.#controller = controller),
        pull: async (controller) => {
          const got = await bridge("read", this.id);
          if (controller !== this.#controller) return;
          if (got.lost) this.lose();
          else if (got.closed) controller.close();
          else controller.enqueue(Uint8Array.from(got.bytes));
        },
        cancel: () => {
          this.#controller = null;
        },
      });
      this.writable = new WritableStream({
        write: async (chunk) => {
          if (!this.connected) throw new DOMException("The device has been lost.", "NetworkError");
          await bridge("write", this.id, Array.from(chunk));
        },
      });
    }

    async setSignals() {
      if (!this.readable && !this.writable) throw new DOMException("The port is closed.", "InvalidStateError");
    }

    async close() {
      if (this.readable?.locked || this.writable?.locked) throw new TypeError("Cannot close a locked stream");
      this.readable = null;
      this.writable = null;
      this.#controller = null;
      await bridge("close", this.id);
    }

    /** The adapter is gone: the streams fail and the port says so. */
    lose() {
      if (!this.connected) return;
      this.connected = false;
      try {
        this.#controller?.error(new DOMException("The device has been lost.", "NetworkError"));
      } catch {
        // Already closed.
      }
      this.#controller = null;
      this.readable = null;
      this.writable = null;
      this.dispatchEvent(new Event("disconnect"));
    }
  }

  const port = (id) => {
    if (!ports.has(id)) ports.set(id, new BridgedPort(id));
    return ports.get(id);
  };
  const serial = {
    async getPorts() {
      // As the browser: only ports that are plugged in.
      return (await bridge("granted")).map(port).filter((p) => p.connected);
    },
    async requestPort(options) {
      const answer = await bridge("choose", null, options);
      if (answer === null) throw new DOMException("No port selected by the user.", "NotFoundError");
      if (typeof answer === "object") throw new DOMException(answer.message, answer.name);
      return port(answer);
    },
  };
  Object.defineProperty(Navigator.prototype, "serial", { configurable: true, get: () => serial });
  window.__serialStandIn = { lose: (id) => port(id).lose() };
}
