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
  type ReviewState,
  type WriteConnection,
  type WriteEngine,
} from "./session";
export { formatPlanValue, type WriteStep } from "./format";
