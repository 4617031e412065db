#include "host/window/channel.hpp"

namespace qelva::host {

// Injected by the window into its own page at document start, before any of
// the page's scripts. User scripts are not subject to the page's content
// security policy, which keeps inline scripts out of the page itself.
//
// window.qelvaHost.invoke(name, args) -> Promise: resolves with the
//   command's JSON result; rejects with the command's error text (a string).
// window.showSaveFilePicker(options) -> Promise<handle>: the subset of the
//   browsers' file system access API the page uses, backed by the native
//   save dialog. Cancelling rejects with a DOMException named "AbortError".
//
// Only the first lines differ between windows: how a message text is posted
// and its reply comes back (`post` returns a promise of the reply and rejects
// with an Error holding the failure text), and whether the browser engine's
// own save file picker must give way to the native dialog (Chromium's has
// one, WebKit's has not).
namespace {

constexpr std::string_view webkit_transport = R"JS((() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.qelva;
  if (!handler || window.qelvaHost) return;
  const post = handler.postMessage.bind(handler);
  const replacePicker = false;
)JS";

// channel.hpp's envelope: {id, message} out, {id, ok, value | error} back.
constexpr std::string_view web_message_transport = R"JS((() => {
  "use strict";
  const webview = window.chrome && window.chrome.webview;
  if (!webview || window.qelvaHost) return;
  const pending = new Map();
  let nextId = 1;
  webview.addEventListener("message", (event) => {
    const reply = event.data;
    if (!reply || typeof reply !== "object" || !pending.has(reply.id)) return;
    const { resolve, reject } = pending.get(reply.id);
    pending.delete(reply.id);
    if (reply.ok) resolve(reply.value);
    else reject(new Error(String(reply.error)));
  });
  const post = (text) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    webview.postMessage(JSON.stringify({ id, message: text }));
  });
  const replacePicker = true;
)JS";

constexpr std::string_view common_part = R"JS(

  const send = (kind, name, args) => {
    let text;
    try {
      text = JSON.stringify({ [kind]: String(name), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject("arguments are not JSON: " + (e && e.message ? e.message : String(e)));
    }
    return post(text).catch((e) => {
      throw e && typeof e === "object" && "message" in e ? String(e.message) : String(e);
    });
  };

  const invoke = (name, args) => send("command", name, args);

  const toBytes = async (data) => {
    if (data && typeof data === "object" && data.type === "write") data = data.data;
    if (typeof data === "string") return new TextEncoder().encode(data);
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    if (data instanceof Blob) return new Uint8Array(await data.arrayBuffer());
    throw new TypeError("cannot write this kind of data");
  };

  const base64 = (bytes) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };

  const makeWritable = (handle) => {
    const parts = [];
    let done = false;
    const open = () => {
      if (done) throw new TypeError("the file is already closed");
    };
    return Object.freeze({
      async write(data) { open(); parts.push(await toBytes(data)); },
      async close() {
        open();
        done = true;
        const size = parts.reduce((n, p) => n + p.length, 0);
        const all = new Uint8Array(size);
        let at = 0;
        for (const p of parts) { all.set(p, at); at += p.length; }
        await send("service", "save_write", { handle, base64: base64(all) });
      },
      async abort() { done = true; },
    });
  };

  const showSaveFilePicker = async (options) => {
    const chosen = await send("service", "save_dialog", {
      suggestedName: options && options.suggestedName ? String(options.suggestedName) : "",
      types: options && Array.isArray(options.types) ? options.types : [],
    }).catch((text) => { throw new DOMException(String(text), "NotAllowedError"); });
    if (chosen === null) throw new DOMException("The user aborted a request.", "AbortError");
    return Object.freeze({
      kind: "file",
      name: chosen.name,
      async createWritable() { return makeWritable(chosen.handle); },
    });
  };

  Object.defineProperty(window, "qelvaHost", {
    value: Object.freeze({ invoke }),
    enumerable: false, configurable: false, writable: false,
  });
  if (replacePicker || !("showSaveFilePicker" in window)) {
    Object.defineProperty(window, "showSaveFilePicker", {
      value: showSaveFilePicker, enumerable: false, configurable: false, writable: false,
    });
  }
})();
)JS";

}  // namespace

std::string bridge_script(ChannelTransport transport) {
    std::string script(transport == ChannelTransport::web_messages ? web_message_transport : webkit_transport);
    script += common_part;
    return script;
}

}  // namespace qelva::host
