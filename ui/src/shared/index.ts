// What several features use, in one place: the shapes of descriptions and
// documents, the problem form, connection and screen types,
// and the icon. Features import this, never the application (app/), which
// puts them together.
export * from "./description";
export * from "./problem";
export * from "./connection";
export * from "./screen";
export { Icon } from "./Icon";
export { ChooseFileButton, type ChooseFileButtonProps } from "./ChooseFileButton";
