export * from "./types";

export * from "./view";
export * from "./facts";
export * from "./steps";
export * from "./range";
export * from "./files";
export * from "./notice";
export * from "./entry";
