export { UpdateWatch, UPDATE_CHECK_INTERVAL_MS, type UpdateInfo, type UpdateOffer } from "./offer";
export { UpdateBanner } from "./UpdateBanner";
