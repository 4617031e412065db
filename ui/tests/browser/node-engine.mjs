// The engine binding loaded into Node, for test doubles that answer as a
// device would: the binding's sources are bundled on the fly and started with
// the module of the WebAssembly build.
import { build } from "esbuild";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { isWriteRequest } from "./exchanges.mjs";

const ui = fileURLToPath(new URL("../../", import.meta.url));
export const wasmPath = join(ui, "..", "build", "wasm", "qelva-engine.wasm");

export async function loadEngine() {
  const out = await build({
    entryPoints: [join(ui, "src/engine/index.ts")],
    bundle: true,
    format: "esm",
    platform: "neutral",
    write: false,
    logLevel: "silent",
    plugins: [
      {
        // The page's default module address; Node hands the module in itself.
        name: "module-url",
        setup(b) {
          b.onResolve({ filter: /\.wasm\?url$/ }, (a) => ({ path: a.path, namespace: "module-url" }));
          b.onLoad({ filter: /.*/, namespace: "module-url" }, () => ({ contents: 'export default "";', loader: "js" }));
        },
      },
    ],
  });
  const dir = await mkdtemp(join(tmpdir(), "qelva-engine-"));
  const file = join(dir, "engine.mjs");
  await writeFile(file, out.outputFiles[0].text);
  const engine = await import(pathToFileURL(file).href);
  await rm(dir, { recursive: true, force: true });
  await engine.initEngine(await readFile(wasmPath));
  return engine;
}

/**
 * The host's commands for one adapter whose line reaches a simulated device:
 * each request sent is answered by the engine's `Sim` of the capture, and the
 * answer arrives in pieces over `link_receive` after a short delay, as from a
 * real line (well inside the flows' time-outs, even on a busy machine). Every exchange is recorded with the time it was sent.
 *
 * Like the real host it has one link: `link_open` (re)opens it on the named
 * port, and `link_close` names no port and closes whatever is open.
 */
export function simHost(engine, capture, { port = "COM3", delayMs = 8, update = () => null } = {}) {
  const sim = new engine.Sim(capture);
  const exchanges = [];
  const commands = [];
  let pending = [];
  let open = false;
  let held = null;
  // "armed": the line goes silent after the next write telegram; "cut": it is silent.
  let cut = null;
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  return {
    exchanges,
    commands,
    /**
     * Cuts the line after the next write telegram, as a pulled cable does in
     * the middle of a write: that telegram reaches the device and is
     * answered, nothing after it arrives, until `mend()`.
     */
    cutAfterNextWrite() {
      cut = "armed";
    },
    mend() {
      cut = null;
    },
    /**
     * Makes the next call of `command` wait until the returned function is
     * called; its `reached` resolves once a call is waiting.
     */
    hold(command = "link_open") {
      let release;
      let reach;
      const gate = new Promise((r) => (release = r));
      const reached = new Promise((r) => (reach = r));
      held = { command, gate, reach };
      return Object.assign(() => release(), { reached });
    },
    async invoke(name, args) {
      commands.push(name);
      if (held && held.command === name) {
        const { gate, reach } = held;
        held = null;
        reach();
        await gate;
      }
      switch (name) {
        case "ports":
          return [{ name: port, usb: "0403:6001", serialNumber: "FT3ABC", product: "UPL410", upl410: true }];
        case "link_open":
          if (args.name !== port) throw `no such port: ${args.name}`;
          open = true;
          pending = [];
          return null;
        case "link_close":
          open = false;
          return null;
        case "link_discard":
          pending = [];
          return null;
        case "link_send": {
          if (!open) throw "link is not open";
          const request = Uint8Array.from(args.bytes);
          if (cut === "cut") {
            pending = [];
            return null;
          }
          if (cut === "armed" && isWriteRequest(request)) cut = "cut";
          const answer = Array.from(sim.handle(request));
          exchanges.push({ at: Date.now(), request: Array.from(request), answer });
          pending = [...answer];
          return null;
        }
        case "link_receive": {
          if (!open) throw "link is not open";
          await pause(Math.min(args.waitMs, delayMs));
          // An answer arrives in two pieces, as over a real line: the link must collect them.
          return pending.splice(0, pending.length <= 8 ? pending.length : Math.ceil(pending.length / 2));
        }
        case "update_check":
        case "update_install":
        case "open_download_page":
          return update(name);
        default:
          throw `unknown command ${name}`;
      }
    },
  };
}
