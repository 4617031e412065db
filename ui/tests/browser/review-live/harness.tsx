// A page that draws the review dialog or the diagnostics tab with scripted
// engine flows, for the browser test. The scenario comes from the address:
// ?view=review&scenario=plan|planning|writing|nothing|failed|readfail|writefail|demo|restore,
// ?view=live&lang=de|en, and ?view=app: the whole application on services
// whose device refuses every plan and is gone when read again. The test
// drives time through window.__clock.

import { render } from "preact";
import type { DrivableFlow, FlowOutcome, BackupTarget } from "../../../src/link";
import type { FlowAnswer, ReplyEvent } from "../../../src/engine/protocol";
import { ScriptFlow } from "../../../src/link/testing/script-flow";
import { LiveTab } from "../../../src/live/LiveTab";
import { FakeClock } from "../../../src/live/testing";
import type { ProblemInfo, UiTexts } from "../../../src/shared";
import { ReviewDialog } from "../../../src/review/ReviewDialog";
import type { PlanObject, ReviewStep, WriteEngine } from "../../../src/review/session";
import type { WriteStep } from "../../../src/review/format";
import { initEngine } from "../../../src/engine";
import { parseDescription, type ConfigDocument, type Description } from "../../../src/shared";
import { descriptionText, factoryDocument, withFields } from "../../../src/page/testing/fixtures";
import { App } from "../../../src/app/App";
import type { AppServices } from "../../../src/app/services";
import { engineApi } from "../../../src/app/wiring";
import "../../../src/styles/app.css";
import { formatNumber, text, type TextKey } from "../../../src/texts";

const params = new URLSearchParams(location.search);
const lang = params.get("lang") === "de" ? "de" : "en";

const texts: UiTexts = {
  lang,
  t: (key, p) => text(lang, key as never, p as never),
  num: (n) => formatNumber(lang, n),
};

const MESSAGES: Record<string, string> = { silActive: "errSil", transfer: "errTransfer", backupFailed: "errBackup" };

function renderProblem(problem: ProblemInfo, title?: "readFailed" | "writeFailed") {
  const key = problem.code === "writeFailed" && problem.state === "mixed" ? "stateMixed" : MESSAGES[problem.code] ?? "errUnknown";
  return (
    <div class="notice notice-error" role="alert">
      <span class="icon" aria-hidden="true">error_outline</span>
      <div class="notice-body">
        <strong class="notice-title">{text(lang, title ?? "errorTitle")}</strong>
        <p class="notice-text">{text(lang, key as TextKey)}</p>
        {problem.detail && (
          <details class="problem-details">
            <summary>{text(lang, "details")}</summary>
            <pre class="mono">{problem.detail}</pre>
          </details>
        )}
      </div>
    </div>
  );
}

// ---- review ----------------------------------------------------------------

// The review reads values by the engine's rules for the built-in ve3114 (or
// rozOviz), so the dialog is drawn once the engine module has started.
const reviewDevice = params.get("device") ?? "ve3114";
const reviewDescription: Description = parseDescription(descriptionText(reviewDevice));

function reviewDocument(): ConfigDocument {
  if (reviewDevice !== "ve3114") return factoryDocument(reviewDevice);
  // Before a restore the device holds what the interrupted write got into it.
  const restoring = params.get("scenario") === "restore";
  return withFields(factoryDocument("ve3114"), "config", {
    inputType: restoring ? { value: "curr", raw: 3 } : { value: "temp", raw: 0 },
    iRange: restoring ? { value: "cr4_20", raw: 1 } : { value: "cr0_20", raw: 0 },
    aOutLo: restoring ? 45 : 0,
    calibPoint0: restoring ? 4000 : 0,
    useCalib: false,
  });
}

const editSteps: WriteStep[] = [
  { block: "config", sets: { inputType: "curr", iRange: "cr4_20", aOutLo: "45", calibPoint0: "4000" }, derived: ["calibPoint0"] },
  { block: "info", sets: { tag: "P-101" } },
];

const configChanges = [
  { field: "inputType", old: { value: "temp", raw: 0 }, new: { value: "curr", raw: 3 } },
  { field: "iRange", old: { value: "cr0_20", raw: 0 }, new: { value: "cr4_20", raw: 1 } },
  { field: "aOutLo", old: 0, new: 45 },
  { field: "calibPoint0", old: 0, new: 4000 },
];

// The planning adds who configured the device by itself: a row set by the program.
const infoChanges = [
  { field: "tag", old: "TAGNO", new: "P-101" },
  { field: "configuredBy", old: "OTHER TOOL", new: "QELVA PWA", derived: true },
];

const scenario = params.get("scenario") ?? "plan";
const never = new Promise<FlowOutcome>(() => {});

// A restore writes the backup's values back over those an interrupted write left.
const restoreFile = "20261213_182950_ve3114_config_loc3-0x0.bin";
const steps: ReviewStep[] =
  scenario === "restore" ? [{ restore: { fileName: restoreFile, bytes: new Uint8Array(128) } }] : editSteps;
const restoredChanges = configChanges.map((c) => ({ field: c.field, old: c.new, new: c.old }));

function planningFlow(block: string, changes: object[], restore?: object) {
  const done =
    scenario === "failed"
      ? { done: true, error: "device is SIL locked (confStatus 'LOCK')", code: "silActive" }
      : scenario === "readfail"
      ? { done: true, error: "block config: Loc 3 @0x0 (128 B): no answer", code: "transfer" }
      : { done: true, ok: { device: "ve3114", block, changes, telegrams: [], backupName: `ve3114_${block}_loc3-0x0.bin`, restore } };
  const flow = new ScriptFlow([], done) as ScriptFlow & { kind: string; takePlan(): PlanObject };
  flow.kind = "prepare";
  flow.takePlan = () => ({});
  return flow;
}

const reviewEngine: WriteEngine = {
  prepareWrite(_device, block) {
    const changes = scenario === "nothing" ? [] : block === "config" ? configChanges : infoChanges;
    return planningFlow(block, changes);
  },
  prepareRestore() {
    // Cut off between its two pages, the write left the block's checksum wrong.
    return planningFlow("config", restoredChanges, { file: restoreFile, damaged: true, identical: false });
  },
  commitWrite() {
    const flow = new ScriptFlow([{ do: "saveBackup", name: "ve3114_config_loc3-0x0.bin", bytes: [1, 2, 3] }], (r) =>
      scenario === "writefail"
        ? { done: true, error: "read-back differs at 0x85; device: partly written: restore the previous configuration", code: "writeFailed", state: "mixed" }
        : { done: true, ok: { verified: true, written: true }, reply: r },
    ) as ScriptFlow & { kind: string };
    flow.kind = "commit";
    return flow;
  },
};

declare global {
  interface Window {
    __closed: string[];
    __clock: FakeClock;
  }
}
window.__closed = [];

/** Runs a scripted flow; `holdAfterBackup` leaves it waiting once its backup is saved, as a long write does. */
async function driveScript(flow: DrivableFlow, target?: BackupTarget, holdAfterBackup = false): Promise<FlowOutcome> {
  let message = flow.start();
  while (!("done" in message)) {
    let event: ReplyEvent = "noted";
    if ("do" in message && message.do === "saveBackup") {
      if (target === "skip") event = "skipped";
      else {
        await (target as (n: string, b: Uint8Array) => Promise<void>)(message.name, Uint8Array.from(message.bytes));
        event = "saved";
      }
      if (holdAfterBackup) return never;
    }
    message = flow.resume(event, new Uint8Array(0), "");
  }
  return message.error !== undefined ? { error: message.error, code: message.code, state: message.state } : { ok: message.ok };
}

const reviewConnection = {
  source: { kind: scenario === "demo" ? "demo" : "desktop" },
  run(flow: DrivableFlow, _log?: unknown, target?: BackupTarget): Promise<FlowOutcome> {
    const kind = (flow as unknown as { kind: string }).kind;
    if (scenario === "planning" && kind === "prepare") return never;
    return driveScript(flow, target, scenario === "writing" && kind === "commit");
  },
};

// ---- live ------------------------------------------------------------------

function liveFields(i: number) {
  return {
    primaryValue: 21.5 + Math.sin(i / 4) * 2,
    percentPv: 5000 + i * 37,
    outF: 12,
    internalTemp: 243,
    inputUnderrange: false,
    inputOverrange: i > 20,
    leadBreakage: false,
    errAdc: false,
  };
}

// A ve3114 with a current input and output: the engine takes the units of its measured floats from there.
const liveDocument = {
  device: "ve3114",
  blocks: {
    config: {
      fields: { deviceNo: "0x3114", inputType: { value: "curr", raw: 3 }, outputType: { value: "ao_curr", raw: 0 } },
    },
    dispData: { fields: liveFields(0) },
  },
};

const clock = new FakeClock();
clock.wallBase = Date.UTC(2026, 11, 13, 18, 30, 0);
window.__clock = clock;
let reads = 0;
const liveConnection = {
  async run(flow: DrivableFlow): Promise<FlowOutcome> {
    if ((flow as unknown as { kind: string }).kind === "identify") return { ok: {} };
    clock.t += 120;
    reads++;
    if (params.get("failAt") === String(reads)) return { error: "block dispData: Loc 1 @0x5C0 (31 B): no answer", code: "transfer" };
    return { ok: { device: "ve3114", blocks: { dispData: { fields: liveFields(reads) } } } };
  },
};
const tagged = (kind: string) => ({
  kind,
  start: (): FlowAnswer => ({ done: true, ok: null }),
  resume: (): FlowAnswer => ({ done: true, ok: null }),
  expectedLen: () => 0,
});

// ---- app -------------------------------------------------------------------

/** A ve3114 on COM3 that refuses every plan and, read again afterwards, no longer answers. */
function goneServices(): AppServices {
  const connection = {
    source: { kind: "desktop" },
    run: async (): Promise<FlowOutcome> => ({ error: "device is SIL locked (confStatus 'LOCK')", code: "silActive" }),
    close() {},
  };
  return {
    engine: engineApi,
    listPorts: async () => [{ name: "COM3", usb: "0403:6001", serialNumber: "FT3ABC", product: "UPL410", upl410: true }],
    connect: async () => ({
      loaded: { connection, description: parseDescription(descriptionText("ve3114")), document: factoryDocument("ve3114") },
    }),
    readAgain: async () => ({ problem: { code: "noDevice", detail: "no known device found ()" } }),
    chooseSaveFile: async () => null,
    host: null,
    demos: [],
    storage: null,
  };
}

const root = document.getElementById("app")!;
if (params.get("view") === "app") {
  void initEngine().then(() => render(<App services={goneServices()} initialLang={lang} />, root));
} else if (params.get("view") === "live") {
  // Live values read by the engine's number rule, like everything the page shows.
  void initEngine().then(() =>
    render(
    <main style="max-width: 1120px; margin: 0 auto; padding: 24px">
      <LiveTab
        texts={texts}
        connection={liveConnection}
        document={liveDocument}
        renderProblem={renderProblem}
        flows={{ identify: () => tagged("identify"), readLive: () => tagged("live") }}
        clock={clock}
      />
    </main>,
    root,
    ),
  );
} else {
  void initEngine().then(() =>
    render(
    <ReviewDialog
      texts={texts}
      steps={steps}
      description={reviewDescription}
      document={reviewDocument()}
      connection={reviewConnection}
      saveFile={async (request) => ({ name: `/home/technician/${request.suggestedName}`, write: async () => {} })}
      renderProblem={renderProblem}
      onClose={(outcome) => window.__closed.push(outcome)}
      engine={reviewEngine}
      now={() => new Date(Date.UTC(2026, 11, 13, 18, 30, 5))}
    />,
      root,
    ),
  );
}
