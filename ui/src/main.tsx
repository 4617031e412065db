import { render } from "preact";
import { App } from "./app/App";
import { desktopServices, initEngine, withPortsAskedEarly } from "./app/wiring";
import { initialLanguage, pageStorage } from "./texts";

async function start(root: HTMLElement): Promise<void> {
  const storage = pageStorage();
  const services = withPortsAskedEarly(desktopServices(storage));
  // Without a working engine there is nothing the page could do: it stays empty.
  await initEngine();
  render(<App services={services} initialLang={initialLanguage(storage, navigator.language)} />, root);
}

const root = document.getElementById("app");
if (root) {
  start(root).catch((e: unknown) => console.error("the engine could not be started", e));
}
