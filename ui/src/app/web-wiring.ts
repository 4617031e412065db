// The services of the page in a browser: the same engine and links as the
// desktop program's page, no host, the browser's serial-port access in place
// of the host's port list, and the page's own updates.

import type { AppServices } from "./services";
import { desktopServices } from "./wiring";
import { builtInDemos } from "./demos";
import { PageUpdates, browserPageHost } from "../web/page-updates";
import { serialAccess, type WebSerial } from "../web/serial-access";
import { connectNoticingUnplug } from "../web/unplug";

export function browserServices(storage: AppServices["storage"]): AppServices {
  const serial = serialAccess((navigator as { serial?: WebSerial }).serial, storage);
  const services = desktopServices(storage, builtInDemos, null);
  return {
    ...services,
    connect: serial ? connectNoticingUnplug(services.connect, serial) : services.connect,
    browser: { serial, updates: new PageUpdates(browserPageHost()) },
  };
}
