// The line to a device: the links (the host's serial commands on the
// desktop, Web Serial in browsers, the simulator for demos), the driver that
// runs an engine flow over one, the trace log and the record of each run,
// and the choice and memory of the adapter's port.

export type { Link, ExpectedLen, LineSettings } from "./link";
export { systemClock, type Clock } from "./clock";
export { hex } from "./hex";
export { TraceLog, type Timing } from "./trace";
export {
  driveFlow,
  errorMessage,
  type DrivableFlow,
  type BackupTarget,
  type FlowOutcome,
  type FlowSuccess,
  type FlowFailure,
  type DriveOptions,
  type FlowRecord,
  type FlowRecorder,
  type StepTiming,
  FLOW_MEASURE,
  recordOnTimeline,
} from "./drive";
export { listPorts, type HostInvoke, type PortInfo } from "./host";
export { NativeLink, RECEIVE_SLICE_MS } from "./native";
export { SimLink, type SimLike } from "./sim";
export { SerialLink, ADAPTER_FILTERS, type SerialPortLike, type WebSerialPort, type SerialOpenOptions, type OpenRecord } from "./serial";
export { RunQueue } from "./queue";
export { DeviceConnection, makeLink, type LinkSource, type ConnectionOptions } from "./connection";
export { RunJournal, KEPT_RUNS, evidenceOf, withEvidence, type FlowEvidence } from "./evidence";
export {
  PORT_STORAGE_KEY,
  adapterPorts,
  readRememberedPort,
  rememberPort,
  selectPort,
  portLabel,
  type RememberedPort,
  type PortStorage,
} from "./ports";
