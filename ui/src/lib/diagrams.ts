// Diagrams in the preview. Mermaid and its diagram modules load on first use.
import type { Mermaid } from "mermaid";
import { cleanSvg } from "./sanitize";

let loading: Promise<Mermaid> | null = null;

function getMermaid(): Promise<Mermaid> {
  loading ??= import("mermaid").then(({ default: mermaid }) => {
    mermaid.initialize({ startOnLoad: false, theme: "dark", securityLevel: "strict", suppressErrorRendering: true });
    return mermaid;
  });
  return loading;
}

function diagramId(): string {
  const chars = "0123456789abcdefghijklmnopqrstuvwxyz";
  let s = "";
  for (let i = 0; i < 9; i++) s += chars[Math.floor(Math.random() * 36)];
  return "mermaid-" + s;
}

export async function renderDiagrams(root: ParentNode, doc: Document): Promise<void> {
  const blocks = Array.from(root.querySelectorAll("pre code.language-mermaid"));
  if (blocks.length === 0) return;
  const mermaid = await getMermaid();
  for (const code of blocks) {
    const source = (code.textContent ?? "").trim();
    const id = diagramId();
    try {
      const { svg } = await mermaid.render(id, source);
      const box = doc.createElement("div");
      box.className = "mermaid-rendered";
      box.appendChild(cleanSvg(svg, doc));
      code.parentElement?.replaceWith(box);
    } catch {
      const err = doc.createElement("div");
      err.className = "mermaid-error";
      err.textContent = "Mermaid Syntax Error: Check your syntax";
      code.replaceChildren(err);
    } finally {
      document.getElementById("d" + id)?.remove();
      document.getElementById(id)?.remove();
    }
  }
}
