// The program's version and build identifier as the page's builds define them
// (the footer, reports and support files show them): every build of the page,
// the test harnesses' too, takes them from here.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

/** The program's version: the one definition, the project's in the top-level CMakeLists.txt. */
function projectVersion(): string {
  const found = /^project\(qelva VERSION (\d+\.\d+\.\d+)\b/m.exec(readFileSync(here("../CMakeLists.txt"), "utf8"));
  if (!found) throw new Error("no project(qelva VERSION x.y.z) in ../CMakeLists.txt");
  return found[1];
}

/** QELVA_BUILD_ID, else the short commit hash of the checkout, or "dev" where there is no git. */
function buildId(): string {
  if (process.env.QELVA_BUILD_ID) return process.env.QELVA_BUILD_ID;
  try {
    return execFileSync("git", ["rev-parse", "--short", "HEAD"], { cwd: here("."), encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim() || "dev";
  } catch {
    return "dev";
  }
}

export function programDefines(): Record<"__APP_VERSION__" | "__BUILD_ID__", string> {
  return { __APP_VERSION__: JSON.stringify(projectVersion()), __BUILD_ID__: JSON.stringify(buildId()) };
}
