// Leaving the page while a block is being written (closing the browser tab or
// the desktop window, reloading) would cut the write between two telegrams
// and leave the device's configuration half written. So while the dialog is
// writing, the page asks before it goes, through the standard `beforeunload`:
// the browser shows its own question, and the desktop program asks the page
// the same way before it closes its window.

import type { ReviewState } from "./session";

/** Where the page's leaving is announced: the window, or a test's stand-in. */
export interface LeaveTarget {
  addEventListener(type: "beforeunload", listener: (event: BeforeUnloadEvent) => void): void;
  removeEventListener(type: "beforeunload", listener: (event: BeforeUnloadEvent) => void): void;
}

interface WatchedSession {
  readonly state: ReviewState;
  subscribe(listener: (state: ReviewState) => void): () => void;
}

/** Asks before leaving while the session writes; returns the function that stops watching. */
export function guardLeavingWhileWriting(session: WatchedSession, message: string, target: LeaveTarget = window): () => void {
  const ask = (event: BeforeUnloadEvent) => {
    event.preventDefault();
    // Browsers show their own words; the desktop program shows these.
    event.returnValue = message;
    return message;
  };
  let asking = false;
  const follow = (state: ReviewState) => {
    const writing = state.phase.kind === "writing";
    if (writing === asking) return;
    asking = writing;
    if (writing) target.addEventListener("beforeunload", ask);
    else target.removeEventListener("beforeunload", ask);
  };
  follow(session.state);
  const unsubscribe = session.subscribe(follow);
  return () => {
    unsubscribe();
    if (asking) target.removeEventListener("beforeunload", ask);
    asking = false;
  };
}
