// The page's layers: platform depends on nothing of the page, lib only on platform,
// state on lib and platform. An import against that order fails here, naming the file.
// Only the stores call the core: no other folder imports the command caller.
import { describe, expect, it } from "vitest";

// Every source file's text, keyed "/src/<folder>/...".
const FILES = import.meta.glob<string>("/src/**/*.{ts,tsx}", { query: "?raw", import: "default", eager: true });

// What each folder may import from the page's other folders.
const ALLOWED: Record<string, string[]> = {
  platform: [],
  lib: ["platform"],
  state: ["lib", "platform"],
};

// "/src/a/b/c.ts" with "../../x/y" resolved against its folder: the top folder under src.
function folderOf(file: string, target: string): string | null {
  const parts = file.split("/").slice(0, -1);
  for (const step of target.split("/")) {
    if (step === "..") parts.pop();
    else if (step !== ".") parts.push(step);
  }
  return parts[1] === "src" && parts.length > 2 ? parts[2] : null;
}

// The page folders a file imports from (static, dynamic and type imports alike).
function importedFolders(file: string, text: string): string[] {
  const out: string[] = [];
  for (const m of text.matchAll(/(?:from\s+|import\s*\(\s*|import\s+)["'](\.[^"']*)["']/g)) {
    const folder = folderOf(file, m[1]);
    if (folder) out.push(folder);
  }
  return out;
}

// The values a file imports from the platform folder ("*" for a namespace or a dynamic
// import); type-only imports bring no value and are left out.
function platformValues(file: string, text: string): string[] {
  const out: string[] = [];
  for (const m of text.matchAll(/import\s+(?!type\s)([\w$*\s{},]+?)\s+from\s+["'](\.[^"']*)["']/g)) {
    if (folderOf(file, m[2]) !== "platform") continue;
    const clause = m[1];
    if (clause.includes("*")) out.push("*");
    const named = /\{([^}]*)\}/.exec(clause);
    for (const part of named ? named[1].split(",") : []) {
      const p = part.trim();
      if (p && !p.startsWith("type ")) out.push(p.split(/\s+as\s+/)[0]);
    }
    if (clause.replace(/\{[^}]*\}/, "").replace(/\*\s+as\s+[\w$]+/, "").replace(/,/g, "").trim()) out.push("default");
  }
  for (const m of text.matchAll(/import\s*\(\s*["'](\.[^"']*)["']/g)) if (folderOf(file, m[1]) === "platform") out.push("*");
  return out;
}

// What reaches the core's commands: the typed caller, the raw service caller, or all of it.
const CALLERS = ["invoke", "service", "*"];

describe("page layers", () => {
  it("reads every kind of import", () => {
    const text = `import a from "../state/a";\nimport type { B } from '../platform/b';\nconst c = import("../components/C");\nimport "./local";`;
    expect(importedFolders("/src/lib/x.ts", text)).toEqual(["state", "platform", "components", "lib"]);
    expect(importedFolders("/src/lib/deep/x.ts", `import y from "../../state/y";`)).toEqual(["state"]);
  });

  it("reads what a file takes from the platform", () => {
    const text = [
      `import { a, invoke as call, type Invoke } from "../platform";`,
      `import type { B } from "../platform";`,
      `import {\n  service,\n  c,\n} from "../../src/platform/index";`,
      `import * as p from "../platform/updater";`,
      `import d, { e } from "../platform/x";`,
      `import { f } from "../lib/paths";`,
      `const g = import("../platform");`,
    ].join("\n");
    expect(platformValues("/src/components/X.tsx", text)).toEqual(["a", "invoke", "service", "c", "*", "e", "default", "*"]);
  });

  it("only the stores call the core", () => {
    const wrong: string[] = [];
    for (const [file, text] of Object.entries(FILES)) {
      if (/^\/src\/(platform|state)\//.test(file)) continue;
      for (const name of platformValues(file, text)) if (CALLERS.includes(name)) wrong.push(`${file} imports ${name}`);
    }
    expect(wrong).toEqual([]);
  });

  it("finds the sources", () => {
    expect(Object.keys(FILES)).toContain("/src/lib/paths.ts");
  });

  for (const [folder, allowed] of Object.entries(ALLOWED)) {
    it(`${folder} imports only from ${[folder, ...allowed].join(", ")}`, () => {
      const wrong: string[] = [];
      for (const [file, text] of Object.entries(FILES)) {
        if (!file.startsWith(`/src/${folder}/`)) continue;
        for (const target of importedFolders(file, text))
          if (target !== folder && !allowed.includes(target)) wrong.push(`${file} -> ${target}`);
      }
      expect(wrong).toEqual([]);
    });
  }
});
