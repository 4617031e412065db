// The page saves through the application's one save service.
export { browserSaveFile, fileTypeOf, type SaveFile, type SaveOutcome } from "../files/save";
