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
