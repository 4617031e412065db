// The engine module as the page sees it: loading it once, the flows and the
// simulator, the step protocol's types, and the rules and records the engine
// keeps for the page and the command line alike. Everything that knows a
// device's telegrams or rules lives behind this door.

export { initEngine, engineReady, EngineError, type EngineSource } from "./instance";
export {
  Flow,
  WritePlan,
  Sim,
  deviceDescription,
  factoryDevices,
  factoryConfig,
  type FactoryDevice,
} from "./engine";
export {
  readFlowAnswer,
  type ReplyEvent,
  type Step,
  type Done,
  type DeviceStateCode,
  type FlowErrorCode,
  type FlowAnswer,
  type UnreadableStep,
  type ByteRange,
} from "./protocol";
export { EngineExit } from "./wasi";
export {
  paramFields,
  editsFromFile,
  rangeProblems,
  fieldLimits,
  type Limits,
  writeSteps,
  applySteps,
  deviceFacts,
  liveView,
  liveValues,
  displayNumber,
  parseEntry,
  type Entry,
  type Label,
  type Condition,
  type EditValue,
  type Edits,
  type FieldKind,
  type ParamOption,
  type UnitBy,
  type Param,
  type ParamGroup,
  type ParamFields,
  type WriteStep,
  type RuleProblem,
  type RuleResult,
  type FileEdits,
  type DeviceFacts,
  type LiveEntry,
  type LiveView,
} from "./rules";
export {
  configurationReport,
  writeRecord,
  liveCsv,
  supportFile,
  type RecordMeta,
  type WrittenStep,
  type WriteRecordInput,
  type CsvSample,
  type SupportInput,
} from "./records";
