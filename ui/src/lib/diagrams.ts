// Diagrams in the preview. Mermaid draws in a document of its own: a hidden frame of the
// app's that holds nothing but the diagram being drawn, with its own Mermaid (which draws
// into the body of the window it was loaded in) and a policy that lets it load nothing
// but its scripts. A diagram's style applies there while it is drawn, never in the app's
// document or the preview's. The SVG then comes into the preview cleaned, its style sheet
// kept to the diagram's own elements (see cleanSvg).
import { copyPageStyles } from "./previewBox";
import { READY_HOOK, type DiagramDrawer } from "./diagramHook";
import { cleaner, loadCleaner } from "./cleaner";
import documentScript from "./diagramDocument?worker&url";

const DOCUMENT_POLICY =
  "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src 'self' data:";

let drawer: Promise<DiagramDrawer> | null = null;

// The diagram document, made on first use. Text is measured in it, so it is laid out (at
// the app's styles, as the preview shows it) but never seen.
function diagramDrawer(): Promise<DiagramDrawer> {
  drawer ??= new Promise<DiagramDrawer>((resolve, reject) => {
    const frame = document.createElement("iframe");
    frame.setAttribute("aria-hidden", "true");
    frame.setAttribute("data-testid", "diagram-document");
    frame.tabIndex = -1;
    frame.style.cssText =
      "position:fixed;left:-20000px;top:0;width:1200px;height:900px;border:0;visibility:hidden;pointer-events:none";
    document.body.appendChild(frame);
    const doc = frame.contentDocument;
    const win = frame.contentWindow as (Window & Record<string, unknown>) | null;
    if (!doc || !win) return reject(new Error("the diagram document has no window"));
    doc.open();
    doc.write(
      `<!DOCTYPE html><html><head><meta charset="utf-8"><meta http-equiv="Content-Security-Policy" content="${DOCUMENT_POLICY}"></head><body></body></html>`,
    );
    doc.close();
    copyPageStyles(doc.head);
    win[READY_HOOK] = resolve;
    const script = doc.createElement("script");
    script.type = "module";
    script.src = new URL(documentScript, document.baseURI).href;
    script.onerror = () => reject(new Error("the diagram renderer did not load"));
    doc.head.appendChild(script);
  }).catch((e) => {
    drawer = null;
    document.querySelector("[data-testid=diagram-document]")?.remove();
    throw e;
  });
  return drawer;
}

function diagramId(): string {
  const chars = "0123456789abcdefghijklmnopqrstuvwxyz";
  let s = "";
  for (let i = 0; i < 9; i++) s += chars[Math.floor(Math.random() * 36)];
  return "mermaid-" + s;
}

// Past this a diagram shows as its source with a notice: Mermaid lays a diagram out in
// one go on the window's thread, and its time grows faster than the diagram. A mindmap's
// node costs several times a flowchart's statement.
export const DIAGRAM_BOUND = { statements: 400, chars: 20_000 };
const STATEMENT_WEIGHT: Record<string, number> = { mindmap: 3 };
export const DIAGRAM_TOO_LARGE = "Diagram too large to draw";

// Its statements (lines, and the parts of a line that ";" separates), weighed by its kind
// (the first word).
function cost(source: string): number {
  const parts = source.split(/[\n;]/).filter((s) => s.trim());
  const kind = /^\s*([A-Za-z-]+)/.exec(parts.find((s) => !s.trim().startsWith("%%")) ?? "")?.[1] ?? "";
  return parts.length * (STATEMENT_WEIGHT[kind] ?? 1);
}
export const pastDiagramBound = (source: string) => source.length > DIAGRAM_BOUND.chars || cost(source) > DIAGRAM_BOUND.statements;

function tooLarge(code: Element, doc: Document) {
  const pre = code.parentElement;
  if (!pre) return;
  const box = doc.createElement("div");
  box.className = "diagram-too-large";
  const note = doc.createElement("span");
  note.className = "diagram-notice";
  note.textContent = DIAGRAM_TOO_LARGE;
  pre.replaceWith(box);
  box.append(pre, note);
}

const immediately = () => Promise.resolve();

// Draws the diagrams in `root` in document order, each in a task of its own: `yieldTo`
// lets the event loop run before each one and before its SVG is cleaned.
export async function renderDiagrams(root: ParentNode, doc: Document, yieldTo: () => Promise<void> = immediately): Promise<void> {
  const blocks = Array.from(root.querySelectorAll("pre code.language-mermaid"));
  if (blocks.length === 0) return;
  let draw: DiagramDrawer | null = null;
  for (const code of blocks) {
    const source = (code.textContent ?? "").trim();
    if (pastDiagramBound(source)) {
      tooLarge(code, doc);
      continue;
    }
    draw ??= await diagramDrawer();
    const id = diagramId();
    try {
      await yieldTo();
      const svg = await draw(id, source);
      await yieldTo();
      const box = doc.createElement("div");
      box.className = "mermaid-rendered";
      box.appendChild((cleaner ?? (await loadCleaner())).cleanSvg(svg, doc, id));
      code.parentElement?.replaceWith(box);
    } catch {
      const err = doc.createElement("div");
      err.className = "mermaid-error";
      err.textContent = "Mermaid Syntax Error: Check your syntax";
      code.replaceChildren(err);
    }
  }
}
