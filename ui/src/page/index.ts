// The device page: the configuration grouped and labelled from the device's
// description, the editors with their checks, loading and saving
// configuration files, and the tabs whose content the application hands in.

export { DevicePage, type DevicePageProps, type PageConnection, type PageTab } from "./DevicePage";
export { browserSaveFile, type SaveFile, type SaveOutcome } from "./save-file";
export * from "./model";
