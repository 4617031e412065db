export { DevicePage, type DevicePageProps, type PageConnection, type PageTab } from "./DevicePage";
export { browserSaveFile, type SaveFile, type SaveOutcome } from "./save-file";
export * from "./model";
