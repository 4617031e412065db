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
