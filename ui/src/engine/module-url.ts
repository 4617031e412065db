// Where the page finds the engine module by default. The module is built by
// the WebAssembly preset of the C++ build; Vite copies it into the page's
// assets and hands back its address. Change this one path when the module
// moves; `initEngine` also takes any other address or the module itself.
import url from "../../../build/wasm/qelva-engine.wasm?url";

export default url;
