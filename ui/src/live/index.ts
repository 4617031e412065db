// The diagnostics tab: the poller that reads live values once a second, the
// samples and their trends, and the tab that shows them.

export { LiveTab, type LiveTabProps } from "./LiveTab";
export { Sparkline, type SparklineProps } from "./Sparkline";
export { LivePoller, SampleStore, samplesOf, systemLiveClock, type LiveClock, type LiveFlows, type LiveState } from "./poller";
export { mergeReading } from "./classify";
