// The port chooser's rules live with the links; the start screen uses them from there.
export * from "../link/ports";
export type { PortInfo } from "../link/host";
