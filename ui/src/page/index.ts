export { DevicePage, type DevicePageProps, type PageConnection, type PageTab } from "./DevicePage";
export { ShellDevicePage, type ShellDevicePageProps } from "./ShellDevicePage";
export { browserSaveFile, type SaveFile, type SaveOutcome } from "./save-file";
export * from "./model";
