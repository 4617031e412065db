// Stand-in for the engine binding while it is not part of this checkout: the
// catalogue operations the start screen needs, with the built-in device list,
// and inert flow and simulator objects. Type checking falls back to it through
// `rootDirs`; the page build uses it only when QELVA_ENGINE_STAND_IN=1 (the
// browser test sets that when src/engine is missing). Once src/engine exists,
// both use the real binding.

export interface FactoryDevice {
  device: string;
  variant: string | null;
}

const DESCRIPTIONS: Record<string, object> = {
  ve3114: { id: "ve3114", protocol: "pr", product: "VIDERU-DA-RA" },
  ra9202: { id: "ra9202", protocol: "pr" },
  rozOviz: { id: "rozOviz", protocol: "modbus" },
};

const RA9202_VARIANTS = [
  "ZUREZI-RIZ-ERI",
  "ZARADE-RAR-IVE-ZOD",
  "ZADADO-DIV-ERO-RUR",
  "DAZEZE-2RUZ-2EVO",
  "ZADUDI-2DOZ-2OZU-ZAZ",
  "DAZAVE-2VED-2AVO-VAD",
];

export function initEngine(): Promise<void> {
  return Promise.resolve();
}

export function deviceDescription(id: string): string | undefined {
  return Object.hasOwn(DESCRIPTIONS, id) ? JSON.stringify(DESCRIPTIONS[id]) : undefined;
}

export function factoryDevices(): FactoryDevice[] {
  return [
    { device: "ve3114", variant: null },
    ...RA9202_VARIANTS.map((variant) => ({ device: "ra9202", variant })),
    { device: "rozOviz", variant: null },
  ];
}

export function factoryConfig(device: string, variant?: string | null): string {
  if (!Object.hasOwn(DESCRIPTIONS, device)) throw new Error(`unknown device '${device}'`);
  return JSON.stringify({ device, variant: variant ?? null, blocks: { config: { fields: {} } } });
}

/** A read flow that the stand-in connection answers as a silent line does. */
export class Flow {
  private constructor(readonly device: string | null) {}
  static read(device: string | null | undefined, _withSecrets: boolean): Flow {
    return new Flow(device ?? null);
  }
  free(): void {}
}

export class Sim {
  constructor(readonly capture: string) {}
  free(): void {}
}
