// Backups go through the application's one save service: the dialog offers
// the file, the commit flow writes the bytes into it later.
export { chooseSaveFile as browserBackupFile, type ChooseSaveFile as SaveBackupFile, type SaveRequest as BackupFileRequest } from "../files/save";
