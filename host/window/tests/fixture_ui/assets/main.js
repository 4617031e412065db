// Fixture: the module script compiles the engine stand-in the way the real
// user interface does (streaming, which needs application/wasm) and loads
// the font.
const status = document.getElementById("status");
window.fixtureReady = (async () => {
  const { instance } = await WebAssembly.instantiateStreaming(fetch("/assets/engine.wasm"));
  await document.fonts.load("16px FixtureMono");
  const result = {
    answer: instance.exports.answer(),
    font: document.fonts.check("16px FixtureMono"),
    host: typeof window.qelvaHost === "object",
  };
  status.textContent = "ready: " + JSON.stringify(result);
  return result;
})().catch((e) => {
  status.textContent = "failed: " + e;
  return { error: String(e) };
});

// The button stands for the real page's write: from its press on, the page
// asks before it is left, as the page does while it writes to a device.
document.getElementById("write").addEventListener("click", () => {
  addEventListener("beforeunload", (event) => {
    event.preventDefault();
    event.returnValue = "The device is being written.";
  });
  status.textContent = "writing";
});
