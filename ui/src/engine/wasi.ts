// The few system calls the engine module may import from
// wasi_snapshot_preview1. The engine does no input or output of its own, so
// all it can reach here is the C library's own start-up and its diagnostics
// on stderr: stdout and stderr go to the console line by line, everything
// else is answered with the error number a system without that facility
// gives. An unexpected system call therefore fails inside the engine as an
// error value instead of breaking instantiation.

const ESUCCESS = 0;
const EBADF = 8;
const ESPIPE = 70;
const ENOSYS = 52;

const FILETYPE_CHARACTER_DEVICE = 2;

export const WASI_MODULE = "wasi_snapshot_preview1";

/** Thrown out of the engine when its C library asks to end the process. */
export class EngineExit extends Error {
  constructor(readonly code: number) {
    super(`engine exited with code ${code}`);
    this.name = "EngineExit";
  }
}

export interface ConsoleSink {
  log(text: string): void;
  error(text: string): void;
}

type WasiFunction = (...args: never[]) => number | void;

/**
 * Builds the import object for a module. `memory` is read lazily because the
 * module's memory exists only after instantiation. Every function the module
 * imports from wasi_snapshot_preview1 is served; functions of any other
 * import module are refused with a clear message.
 */
export function wasiImports(
  module: WebAssembly.Module,
  memory: () => WebAssembly.Memory,
  sink: ConsoleSink = console,
): WebAssembly.Imports {
  const lines = [new LineBuffer((t) => sink.log(t)), new LineBuffer((t) => sink.error(t))];
  const view = () => new DataView(memory().buffer);

  const known: Record<string, WasiFunction> = {
    fd_write(fd: number, iovs: number, iovsLen: number, nwritten: number): number {
      if (fd !== 1 && fd !== 2) return EBADF;
      const dv = view();
      let total = 0;
      for (let i = 0; i < iovsLen; i++) {
        const ptr = dv.getUint32(iovs + i * 8, true);
        const len = dv.getUint32(iovs + i * 8 + 4, true);
        lines[fd - 1].push(new Uint8Array(memory().buffer, ptr, len));
        total += len;
      }
      view().setUint32(nwritten, total, true);
      return ESUCCESS;
    },
    fd_seek(fd: number): number {
      return isStdio(fd) ? ESPIPE : EBADF;
    },
    fd_close(fd: number): number {
      return isStdio(fd) ? ESUCCESS : EBADF;
    },
    fd_fdstat_get(fd: number, stat: number): number {
      if (!isStdio(fd)) return EBADF;
      const dv = view();
      dv.setUint8(stat, FILETYPE_CHARACTER_DEVICE);
      dv.setUint16(stat + 2, 0, true);
      dv.setBigUint64(stat + 8, 0n, true);
      dv.setBigUint64(stat + 16, 0n, true);
      return ESUCCESS;
    },
    // No directories are opened for the module: the C library's search for
    // preopened directories ends at the first descriptor.
    fd_prestat_get(): number {
      return EBADF;
    },
    fd_prestat_dir_name(): number {
      return EBADF;
    },
    environ_sizes_get(count: number, size: number): number {
      const dv = view();
      dv.setUint32(count, 0, true);
      dv.setUint32(size, 0, true);
      return ESUCCESS;
    },
    environ_get(): number {
      return ESUCCESS;
    },
    args_sizes_get(count: number, size: number): number {
      const dv = view();
      dv.setUint32(count, 0, true);
      dv.setUint32(size, 0, true);
      return ESUCCESS;
    },
    args_get(): number {
      return ESUCCESS;
    },
    sched_yield(): number {
      return ESUCCESS;
    },
    proc_exit(code: number): void {
      lines.forEach((l) => l.flush());
      throw new EngineExit(code);
    },
  };

  const wasi: Record<string, WasiFunction> = {};
  for (const imp of WebAssembly.Module.imports(module)) {
    if (imp.kind !== "function") {
      throw new Error(`engine module imports ${imp.module}.${imp.name} (${imp.kind}), which this page does not provide`);
    }
    if (imp.module !== WASI_MODULE) {
      throw new Error(`engine module imports ${imp.module}.${imp.name}, which this page does not provide`);
    }
    wasi[imp.name] = known[imp.name] ?? (() => ENOSYS);
  }
  return { [WASI_MODULE]: wasi };
}

function isStdio(fd: number): boolean {
  return fd >= 0 && fd <= 2;
}

/** Collects UTF-8 output and hands it on in whole lines. */
class LineBuffer {
  private readonly decoder = new TextDecoder();
  private pending = "";

  constructor(private readonly emit: (line: string) => void) {}

  push(bytes: Uint8Array): void {
    this.pending += this.decoder.decode(bytes, { stream: true });
    let nl: number;
    while ((nl = this.pending.indexOf("\n")) >= 0) {
      this.emit(this.pending.slice(0, nl));
      this.pending = this.pending.slice(nl + 1);
    }
  }

  flush(): void {
    if (this.pending !== "") this.emit(this.pending);
    this.pending = "";
  }
}
