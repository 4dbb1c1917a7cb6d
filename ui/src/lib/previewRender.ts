// Renders document HTML into the preview: clean in an inert document, typeset math,
// draw diagrams, then swap in one step. Top-level blocks whose HTML did not change
// since the shown content keep their nodes, so an edit in a long document cleans,
// typesets and lays out only the blocks it touched.
//
// New blocks are worked on one at a time in slices of a few milliseconds, with the
// event loop free in between, so a note with hundreds of formulas never holds up keys
// or frames. A block is only ever shown whole (typeset, diagrams drawn), and each is
// built exactly as a single pass over the whole document would build it. A long note
// shown anew (nothing to keep) shows its first screenful as soon as that is ready, which
// is what is on screen first; otherwise the new content is swapped in once, at the end.
import { renderDiagrams } from "./diagrams";
import { cleanChildrenInPlace, rewriteImageSources } from "./sanitize";

// KaTeX is large and most notes hold no formula: it loads with the first block that may.
let math: Promise<typeof import("./math")> | null = null;
async function typesetMath(root: HTMLElement): Promise<void> {
  if (!root.textContent?.includes("$")) return;
  math ??= import("./math").catch((e) => {
    math = null;
    throw e;
  });
  (await math).typesetMath(root);
}

type Block = { key: string; nodes: Node[] };
type Planned = Block | { key: string; wrap: HTMLElement };

// Lets the event loop run (input, frames) and resumes in a later task.
export type Yield = () => Promise<void>;
export const nextTask: Yield = () =>
  new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(0);
  });

export type RenderOptions = {
  // Work before the event loop gets its turn (ms); Infinity: no slicing.
  sliceMs?: number;
  yieldTo?: Yield;
  // A note shown anew with more blocks than this shows its first this many as soon as
  // they are ready, before the rest.
  progressiveBlocks?: number;
};

const blockKey = (n: Node): string =>
  n.nodeType === Node.ELEMENT_NODE ? (n as Element).outerHTML : "#" + n.nodeType + ":" + (n.textContent ?? "");

export class PreviewRenderer {
  private shown: Block[] = [];
  private shownPath: string | null | undefined = undefined;
  // Blocks a run built but never showed (it went stale): the next run of the same
  // document takes them, so typing during a long first render does not start it over.
  private spare: Block[] = [];
  private sparePath: string | null | undefined = undefined;
  private content: HTMLElement;
  private options: Required<RenderOptions>;

  constructor(content: HTMLElement, options: RenderOptions = {}) {
    this.content = content;
    this.options = { sliceMs: 8, yieldTo: nextTask, progressiveBlocks: 40, ...options };
  }

  // `isLive` tells, after the asynchronous steps, whether this run may still swap.
  async render(html: string, documentPath: string | null, isLive: () => boolean): Promise<void> {
    // A template's content, not a parsed document: names and ids in the markup cannot
    // shadow `body` or `createElement` of a fragment, and nothing in it loads or runs.
    const template = document.createElement("template");
    template.innerHTML = html;
    const doc = template.content.ownerDocument;
    const top = Array.from(template.content.childNodes);
    const keys = top.map(blockKey);

    const reusable = new Map<string, Block[]>();
    const offer = (blocks: Block[]) => {
      for (const b of blocks) {
        const list = reusable.get(b.key);
        if (list) list.push(b);
        else reusable.set(b.key, [b]);
      }
    };
    if (this.shownPath === documentPath) offer(this.shown);
    if (this.sparePath === documentPath) offer(this.spare.filter((b) => !b.nodes.some((n) => n.parentNode === this.content)));
    if (this.sparePath !== documentPath) this.spare = [];
    this.sparePath = documentPath;

    const container = doc.createElement("div");
    let fresh = 0;
    const plan: Planned[] = keys.map((key, i) => {
      const old = reusable.get(key)?.shift();
      if (old) return old;
      const wrap = doc.createElement("div");
      wrap.appendChild(top[i]);
      container.appendChild(wrap);
      fresh++;
      return { key, wrap };
    });

    const { sliceMs, yieldTo, progressiveBlocks } = this.options;
    const progressive = fresh === plan.length && fresh > progressiveBlocks;
    let firstShown = false;
    let sliceStart = performance.now();
    for (let i = 0; i < plan.length; i++) {
      const p = plan[i];
      if (!("wrap" in p)) continue;
      cleanChildrenInPlace(p.wrap);
      rewriteImageSources(p.wrap, documentPath);
      await typesetMath(p.wrap);
      await renderDiagrams(p.wrap, doc);
      plan[i] = { key: p.key, nodes: Array.from(p.wrap.childNodes) };
      this.spare.push(plan[i] as Block);
      if (performance.now() - sliceStart < sliceMs) continue;
      // Stale: its result would never be shown, so the rest is not worth doing.
      if (!isLive()) return;
      // The top of a note shown anew goes up once it fills the pane; the rest follows
      // in one step at the end (each swap costs a layout of all that is shown).
      if (progressive && !firstShown && i + 1 >= progressiveBlocks) {
        this.swap(plan.slice(0, i + 1), documentPath);
        firstShown = true;
      }
      await yieldTo();
      if (!isLive()) return;
      sliceStart = performance.now();
    }
    if (!isLive()) return;
    this.swap(plan, documentPath);
    this.spare = [];
  }

  // Makes the content exactly `plan`'s blocks (all built by now), in order, moving as
  // few nodes as it can.
  private swap(plan: Planned[], documentPath: string | null) {
    const next = plan as Block[];
    const keep = new Set<Node>();
    for (const b of next) for (const n of b.nodes) keep.add(n);
    const content = this.content;
    for (const n of Array.from(content.childNodes)) if (!keep.has(n)) content.removeChild(n);
    let ref = content.firstChild;
    for (const b of next) {
      for (const n of b.nodes) {
        if (n === ref) ref = ref.nextSibling;
        else content.insertBefore(n, ref);
      }
    }
    this.shown = next;
    this.shownPath = documentPath;
  }
}
