// Diagrams in the preview. Mermaid draws in a document of its own: a hidden frame of the
// app's that holds nothing but the diagram being drawn, with its own Mermaid (which draws
// into the body of the window it was loaded in) and a policy that lets it load nothing
// but its scripts. A diagram's style applies there while it is drawn, never in the app's
// document or the preview's. The SVG then comes into the preview cleaned, its style sheet
// kept to the diagram's own elements (see cleanSvg).
import { copyPageStyles } from "./previewBox";
import { READY_HOOK, type DiagramDrawer } from "./diagramHook";
import { cleaner, loadCleaner } from "./cleaner";
import { nextTask, untilFrame } from "./timers";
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

// Diagrams drawn, by their source: a render after an edit elsewhere in the note, or the
// note opened again, shows them at once. The oldest goes first.
const DRAWN_KEEP = 32;
type Drawn = DocumentFragment | "failed";
const drawn = new Map<string, Drawn>();
function recall(source: string): Drawn | undefined {
  const d = drawn.get(source);
  if (d !== undefined) {
    drawn.delete(source);
    drawn.set(source, d);
  }
  return d;
}
function remember(source: string, d: Drawn) {
  drawn.delete(source);
  drawn.set(source, d);
  if (drawn.size > DRAWN_KEEP) drawn.delete(drawn.keys().next().value!);
}

// A diagram not drawn yet: its frame, holding its (hidden) code block until it is drawn.
export const DIAGRAM_PENDING = "mermaid-pending";
const sourceOf = (box: Element) => (box.querySelector("pre code.language-mermaid")?.textContent ?? "").trim();

function show(box: HTMLElement, d: Drawn) {
  if (d === "failed") {
    const code = box.querySelector("pre code.language-mermaid");
    const err = box.ownerDocument.createElement("div");
    err.className = "mermaid-error";
    err.textContent = "Mermaid Syntax Error: Check your syntax";
    code?.replaceChildren(err);
    box.className = "mermaid-failed";
    return;
  }
  box.className = "mermaid-rendered";
  box.replaceChildren(box.ownerDocument.importNode(d, true));
}

// Readies the diagrams in `root` (a block not shown yet): each goes into a frame of its
// own, drawn at once where the same source was drawn before, and otherwise drawn later by
// a DiagramQueue once it is shown. A diagram past the bound shows as its source.
export function placeDiagrams(root: ParentNode, doc: Document): void {
  for (const code of Array.from(root.querySelectorAll("pre code.language-mermaid"))) {
    const pre = code.parentElement;
    if (!pre) continue;
    const source = (code.textContent ?? "").trim();
    if (pastDiagramBound(source)) {
      tooLarge(code, doc);
      continue;
    }
    const box = doc.createElement("div");
    box.className = DIAGRAM_PENDING;
    pre.replaceWith(box);
    box.append(pre);
    const d = recall(source);
    if (d) show(box, d);
  }
}

async function drawDiagram(source: string, doc: Document): Promise<Drawn> {
  let draw: DiagramDrawer;
  try {
    draw = await diagramDrawer();
  } catch {
    // No drawer (it failed to load): shown as failed, and tried again next time.
    return "failed";
  }
  const id = diagramId();
  let d: Drawn;
  try {
    const svg = await draw(id, source, untilFrame);
    d = (cleaner ?? (await loadCleaner())).cleanSvg(svg, doc, id);
  } catch {
    d = "failed";
  }
  remember(source, d);
  return d;
}

// Draws the pending diagrams in `root` (a block not shown yet) now, in document order,
// each in a task of its own: a block that replaces one shown (an edit) keeps the old
// diagram in view until the new one is ready.
export async function drawDiagramsIn(root: ParentNode, yieldTo: () => Promise<void>): Promise<void> {
  for (const box of Array.from(root.querySelectorAll<HTMLElement>("div." + DIAGRAM_PENDING))) {
    await yieldTo();
    const source = sourceOf(box);
    show(box, recall(source) ?? (await drawDiagram(source, box.ownerDocument)));
  }
}

// Draws the pending diagrams of the shown content, one per task, nearest the view first:
// those in view and a screen around it now, the rest as scrolling brings them near. One
// diagram's layout holds the window's thread for as long as Mermaid takes; a note of many
// costs that only for those the user looks at.
export class DiagramQueue {
  private running = false;
  private listening = false;

  constructor(
    private readonly content: HTMLElement,
    private readonly yieldTo: () => Promise<void> = nextTask,
  ) {}

  // After each change of the content.
  wake(): void {
    if (!this.running) void this.pump();
  }

  // The pending diagram nearest the view, if it is within a screen of it.
  private nearest(): HTMLElement | null {
    const win = this.content.ownerDocument.defaultView;
    const height = win?.innerHeight ?? 0;
    let best: HTMLElement | null = null;
    let bestDistance = Infinity;
    for (const box of Array.from(this.content.querySelectorAll<HTMLElement>("div." + DIAGRAM_PENDING))) {
      const r = box.getBoundingClientRect();
      const distance = r.bottom < 0 ? -r.bottom : r.top > height ? r.top - height : 0;
      if (distance < bestDistance) {
        best = box;
        bestDistance = distance;
      }
    }
    if (best && bestDistance > height) {
      this.listen();
      return null;
    }
    return best;
  }

  private listen() {
    const win = this.content.ownerDocument.defaultView;
    if (this.listening || !win) return;
    this.listening = true;
    const again = () => {
      win.removeEventListener("scroll", again);
      win.removeEventListener("resize", again);
      this.listening = false;
      this.wake();
    };
    win.addEventListener("scroll", again, { passive: true });
    win.addEventListener("resize", again, { passive: true });
  }

  private async pump() {
    this.running = true;
    try {
      for (;;) {
        await this.yieldTo();
        const box = this.nearest();
        if (!box) return;
        const source = sourceOf(box);
        const d = recall(source) ?? (await drawDiagram(source, box.ownerDocument));
        await this.yieldTo();
        // Changed meanwhile by a newer render: what it holds now is looked at anew.
        if (!box.isConnected || !box.classList.contains(DIAGRAM_PENDING) || sourceOf(box) !== source) continue;
        // A diagram above the view changes its height: what is in view stays where it is.
        const win = box.ownerDocument.defaultView;
        const before = box.getBoundingClientRect().bottom;
        show(box, d);
        if (win && before <= 0) {
          const moved = box.getBoundingClientRect().bottom - before;
          if (moved) win.scrollBy(0, moved);
        }
      }
    } catch (e) {
      console.error("Failed to draw diagrams:", e);
    } finally {
      this.running = false;
    }
  }
}
