// Path rules of the page: separators are turned into "/" before a path is shown
// or compared; containment ignores case (paths may come from Windows-style input).

export function normalizePath(p: string): string {
  return p.replace(/\\/g, "/");
}

// A folder's one spelling, as the tree keys and joins it: "/" separators, no repeated
// or trailing separator ("/" and "C:/" stay as they are).
export function folderKey(p: string): string {
  const n = normalizePath(p).replace(/\/{2,}/g, "/");
  if (n === "/" || /^[A-Za-z]:\/$/.test(n)) return n;
  return n.replace(/\/+$/, "");
}

// A name (or relative path) inside a folder, with exactly one separator between them.
export function joinPath(folder: string, name: string): string {
  const base = folderKey(folder);
  const rest = normalizePath(name).replace(/^\/+/, "");
  return base.endsWith("/") ? base + rest : base + "/" + rest;
}

export function parentPath(p: string): string {
  const n = normalizePath(p).replace(/\/+$/, "");
  const i = n.lastIndexOf("/");
  if (i > 0) return n.slice(0, i);
  const colon = n.indexOf(":");
  if (colon >= 0) return n.slice(0, colon) + ":/";
  return "/";
}

export function pathContains(root: string, path: string): boolean {
  const r = normalizePath(root).toLowerCase().replace(/\/+$/, "");
  const p = normalizePath(path).toLowerCase();
  return p === r || p.startsWith(r + "/");
}

// The last segment split at "/" or "\" (may be empty for a trailing separator).
export function baseName(p: string): string {
  const parts = p.split(/[\\/]/);
  return parts[parts.length - 1];
}

// The last non-empty segment, or "" when there is none.
export function lastSegment(p: string): string {
  const parts = p.split(/[\\/]/).filter((s) => s !== "");
  return parts.length ? parts[parts.length - 1] : "";
}

// Resolves a relative reference ("a/b.png", "../x.png", "./y.png") against a folder.
export function resolveRelative(folder: string, rel: string): string {
  const base = normalizePath(folder).replace(/\/+$/, "");
  const out = base === "" ? [] : base.split("/");
  const drive = out.length > 0 && /^[A-Za-z]:$/.test(out[0]);
  const minLen = base.startsWith("/") || drive ? 1 : 0;
  for (const seg of normalizePath(rel).split("/")) {
    if (seg === "" || seg === ".") continue;
    if (seg === "..") {
      if (out.length > minLen) out.pop();
    } else out.push(seg);
  }
  const joined = out.join("/");
  return base.startsWith("/") && !joined.startsWith("/") ? "/" + joined : joined || "/";
}

export const MARKDOWN_ENDINGS = [".md", ".mkd", ".mdwn", ".mdown", ".mdtxt", ".mdtext", ".markdown", ".text", ".txt"];

export function isMarkdownPath(p: string): boolean {
  const l = p.toLowerCase();
  return MARKDOWN_ENDINGS.some((e) => l.endsWith(e));
}

export const MARKDOWN_FILTER = {
  name: "Markdown & Text",
  extensions: MARKDOWN_ENDINGS.map((e) => e.slice(1)),
};
