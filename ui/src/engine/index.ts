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
export type { ReplyEvent, Step, Done, DeviceStateCode } from "./protocol";
export { EngineExit } from "./wasi";
export {
  paramFields,
  editsFromFile,
  rangeProblems,
  writeSteps,
  applySteps,
  deviceFacts,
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
