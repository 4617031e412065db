// The update offer of the desktop program: checked through the host when the
// application is first drawn and then once an hour, replaced by every check
// that finds a newer version, and applied through the host on request.

import { errorMessage, type HostInvoke } from "../link";

/** What `update_check` reports when a newer version exists. */
export interface UpdateInfo {
  version: string;
  /** A portable copy cannot install; its button opens the download page. */
  portable: boolean;
}

export interface UpdateOffer {
  info: UpdateInfo;
  /** Why the last apply failed; while set the banner offers no button. */
  failure: string | null;
  /** An apply is under way. */
  applying: boolean;
}

export const UPDATE_CHECK_INTERVAL_MS = 3_600_000;

function updateInfo(value: unknown): UpdateInfo | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  return typeof v.version === "string" && typeof v.portable === "boolean" ? { version: v.version, portable: v.portable } : null;
}

export class UpdateWatch {
  #offer: UpdateOffer | null = null;
  #timer: ReturnType<typeof setInterval> | undefined;
  readonly #listeners = new Set<(offer: UpdateOffer | null) => void>();

  constructor(private readonly invoke: HostInvoke) {}

  get offer(): UpdateOffer | null {
    return this.#offer;
  }

  subscribe(listener: (offer: UpdateOffer | null) => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  /** Checks now and then every hour until stopped. */
  start(): void {
    if (this.#timer !== undefined) return;
    void this.check();
    this.#timer = setInterval(() => void this.check(), UPDATE_CHECK_INTERVAL_MS);
  }

  stop(): void {
    clearInterval(this.#timer);
    this.#timer = undefined;
  }

  /** One check; a failed check, or an answer that is no update, changes nothing and says nothing. */
  async check(): Promise<void> {
    let result: unknown;
    try {
      result = await this.invoke("update_check", {});
    } catch {
      return;
    }
    const info = updateInfo(result);
    if (info) this.#set({ info, failure: null, applying: this.#offer?.applying ?? false });
  }

  /** The banner's button: the download page for a portable copy, else the install (which ends the program). */
  async apply(): Promise<void> {
    const offer = this.#offer;
    if (!offer || offer.failure !== null || offer.applying) return;
    this.#set({ ...offer, applying: true });
    try {
      await this.invoke(offer.info.portable ? "open_download_page" : "update_install", {});
      if (this.#offer) this.#set({ ...this.#offer, applying: false });
    } catch (e) {
      // The offer of the failed call stays (a check in between may have replaced it); its button goes.
      if (this.#offer) this.#set({ ...this.#offer, failure: errorMessage(e), applying: false });
    }
  }

  #set(offer: UpdateOffer): void {
    this.#offer = offer;
    for (const listener of this.#listeners) listener(offer);
  }
}
