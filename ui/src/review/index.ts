// The review dialog: the planned changes of each write step, the backup, the
// write and its verification, one step after the other (session.ts does the
// work, ReviewDialog shows it).

export { ReviewDialog, type ReviewDialogProps } from "./ReviewDialog";
export {
  ReviewSession,
  backupTimestamp,
  afterClose,
  type AfterClose,
  planResult,
  TOOL_NAME,
  type BackupFile,
  type CloseOutcome,
  type PlanResult,
  type PlanChange,
  type ReviewPhase,
  type ReviewStep,
  type RestoreStep,
  isRestore,
  type ReviewState,
  type WriteConnection,
  type WriteEngine,
} from "./session";
export { formatPlanValue, type WriteStep } from "./format";
