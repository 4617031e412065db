import { render } from "preact";
import { App } from "./app/App";
import { desktopServices, initEngine, withPortsAskedEarly } from "./app/wiring";
import { initialLanguage, pageStorage } from "./texts";
import { browserServices } from "./app/web-wiring";

async function start(root: HTMLElement): Promise<void> {
  const storage = pageStorage();
  // A build constant: the desktop program's build drops the browser's services and all they pull in.
  const services = __QELVA_WEB__ ? browserServices(storage) : withPortsAskedEarly(desktopServices(storage));
  // Without a working engine there is nothing the page could do: it stays empty.
  await initEngine();
  render(<App services={services} initialLang={initialLanguage(storage, navigator.language)} />, root);
}

const root = document.getElementById("app");
if (root) {
  start(root).catch((e: unknown) => console.error("the engine could not be started", e));
}
