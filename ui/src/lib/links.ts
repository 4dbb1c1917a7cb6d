// What a click on a link in the preview or the release notes may do. Apart from the
// cleaner (lib/sanitize), which the first screen does not load.
export type LinkAction = { kind: "external"; url: string } | { kind: "anchor"; id: string } | { kind: "none" };

export function linkAction(href: string | null): LinkAction {
  if (!href) return { kind: "none" };
  const h = href.trim();
  if (h.startsWith("#")) {
    let id = h.slice(1);
    try {
      id = decodeURIComponent(id);
    } catch {
      /* keep it as written */
    }
    return id === "" ? { kind: "none" } : { kind: "anchor", id };
  }
  const m = /^([a-z][a-z0-9+.-]*):/i.exec(h);
  if (m && ["http", "https", "mailto", "tel"].includes(m[1].toLowerCase())) return { kind: "external", url: h };
  return { kind: "none" };
}
