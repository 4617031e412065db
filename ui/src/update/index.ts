// Updates of the desktop program: the periodic check through the host and
// the banner that offers what it found.

export { UpdateWatch, UPDATE_CHECK_INTERVAL_MS, type UpdateInfo, type UpdateOffer } from "./offer";
export { UpdateBanner } from "./UpdateBanner";
