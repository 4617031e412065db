export {
  CheckError,
  isInputProblem,
  messageKey,
  problemMessage,
  showsDetails,
  problemFromFlow,
  problemFromPort,
  toProblem,
  type DeviceState,
  type FlowFailure,
  type ProblemInfo,
} from "./problem";
