// Renders document HTML into the preview: clean in an inert document, typeset math,
// draw diagrams, then swap in one step. The HTML is taken in top-level pieces (see
// htmlPieces): pieces whose text did not change since the shown content keep their
// nodes, found by comparing the new text with the shown one from both ends, so an edit
// in a long document parses, cleans, typesets and lays out only the pieces it touched.
//
// New pieces are worked on one at a time in slices of a few milliseconds, with the
// event loop free in between, so a note with hundreds of formulas never holds up keys
// or frames. A piece is only ever shown whole (typeset, diagrams drawn), and each is
// built exactly as a single pass over the whole document would build it. A long note
// shown anew (nothing to keep) shows its first screenful as soon as that is ready, which
// is what is on screen first; otherwise the new content is swapped in once, at the end.
import { renderDiagrams } from "./diagrams";
import { commonPrefix, commonSuffix, cutsAllowed, nextCut, parsePiece } from "./htmlPieces";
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

// `key`: the piece's HTML; `clean`: the parser ends clean after it, so another piece may
// follow it (only the document's last piece may be without); `first`: it starts the
// document, which is parsed in a mode of its own (see htmlPieces).
type Block = { key: string; nodes: Node[]; clean: boolean; first: boolean };
// A block placed at [start, end) of a render's HTML.
type Piece = { start: number; end: number; block: Block };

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
  // A note shown anew with more pieces than this shows its first this many as soon as
  // they are ready, before the rest.
  progressiveBlocks?: number;
};

// The inert document templates parse into: nothing built in it loads or runs.
let inert: Document | null = null;
const inertDocument = () => (inert ??= document.createElement("template").content.ownerDocument);

export class PreviewRenderer {
  private shown: Piece[] = [];
  private shownHtml = "";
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
    const plan: Piece[] = [];
    // Old pieces, shifted, that continue the new text to its end from where they start.
    let moved: Piece[] = [];
    const tail = new Map<number, number>();
    const reusable = new Map<string, Block[]>();
    const offer = (blocks: Block[]) => {
      for (const b of blocks) {
        const list = reusable.get(b.key);
        if (list) list.push(b);
        else reusable.set(b.key, [b]);
      }
    };
    if (this.shownPath === documentPath) {
      // Pieces wholly inside the unchanged start keep their place; those inside the
      // unchanged end keep theirs, shifted, once the pieces before them end clean there.
      const old = this.shownHtml;
      const prev = this.shown;
      const p = commonPrefix(old, html);
      const s = commonSuffix(old, html, Math.min(old.length, html.length) - p);
      let k = 0;
      while (k < prev.length && prev[k].end <= p && (prev[k].block.clean || prev[k].end === html.length)) plan.push(prev[k++]);
      let t = prev.length;
      while (t > k && prev[t - 1].start >= old.length - s && prev[t - 1].start > 0 && prev[t - 1].start + html.length > old.length) t--;
      const shift = html.length - old.length;
      moved = prev.slice(t).map((q) => ({ start: q.start + shift, end: q.end + shift, block: q.block }));
      moved.forEach((q, i) => tail.set(q.start, i));
      offer(prev.slice(k, t).map((q) => q.block));
    }
    if (this.sparePath === documentPath) offer(this.spare.filter((b) => !b.nodes.some((n) => n.parentNode === this.content)));
    if (this.sparePath !== documentPath) this.spare = [];
    this.sparePath = documentPath;

    const { sliceMs, yieldTo, progressiveBlocks } = this.options;
    const progressive = plan.length === 0 && tail.size === 0;
    const cuts = cutsAllowed(html);
    let firstShown = false;
    let sliceStart = performance.now();
    let pos = plan.at(-1)?.end ?? 0;
    while (pos < html.length) {
      const rest = tail.get(pos);
      if (rest !== undefined) {
        for (let i = rest; i < moved.length; i++) plan.push(moved[i]);
        break;
      }
      let built = await this.build(html, pos, pos, cuts, reusable, documentPath);
      // Its text would join the text that ends the piece before: build the two as one.
      if (built === "join") built = await this.build(html, plan.at(-1)!.start, pos + 1, cuts, reusable, documentPath, plan.pop());
      if (built === "join") throw new Error("unreachable: a piece that starts with a tag");
      const { piece, fresh } = built;
      plan.push(piece);
      pos = piece.end;
      if (!fresh || performance.now() - sliceStart < sliceMs) continue;
      // Stale: its result would never be shown, so the rest is not worth doing.
      if (!isLive()) return;
      // The top of a note shown anew goes up once it fills the pane; the rest follows
      // in one step at the end (each swap costs a layout of all that is shown).
      // (Not the newest piece: the next may have to be joined to it.)
      if (progressive && !firstShown && plan.length > progressiveBlocks && pos < html.length) {
        this.swap(plan.slice(0, -1), html, documentPath);
        firstShown = true;
      }
      await yieldTo();
      if (!isLive()) return;
      sliceStart = performance.now();
    }
    if (!isLive()) return;
    this.swap(plan, html, documentPath);
    this.spare = [];
  }

  // The piece of `html` that starts at the clean cut `pos` and ends at or after `min`: an
  // unchanged block found by its text, or parsed, cleaned, typeset and drawn. A proposed
  // cut after which the parser is not clean is moved on, by twice as many proposed cuts
  // each time. "join": the piece starts with text (see htmlPieces), so the cut at `pos`
  // must go.
  private async build(
    html: string,
    pos: number,
    min: number,
    cuts: boolean,
    reusable: Map<string, Block[]>,
    path: string | null,
    dropped?: Piece,
  ): Promise<{ piece: Piece; fresh: boolean } | "join"> {
    if (dropped) this.spare = this.spare.filter((b) => b !== dropped.block);
    let end = pos;
    while (end < min || end === pos) end = cuts ? nextCut(html, end) : html.length;
    for (let more = 1; ; more *= 2) {
      const key = html.slice(pos, end);
      const last = end === html.length;
      const list = reusable.get(key);
      const i = list ? list.findIndex((b) => (b.clean || last) && b.first === (pos === 0)) : -1;
      if (i >= 0) return { piece: { start: pos, end, block: list!.splice(i, 1)[0] }, fresh: false };
      const { nodes, clean, textFirst } = parsePiece(key, pos === 0, last);
      if (textFirst) return "join";
      if (clean || last) {
        const wrap = inertDocument().createElement("div");
        wrap.append(...nodes);
        cleanChildrenInPlace(wrap);
        rewriteImageSources(wrap, path);
        await typesetMath(wrap);
        await renderDiagrams(wrap, wrap.ownerDocument);
        const block = { key, nodes: Array.from(wrap.childNodes), clean, first: pos === 0 };
        this.spare.push(block);
        return { piece: { start: pos, end, block }, fresh: true };
      }
      for (let j = 0; j < more && end < html.length; j++) end = nextCut(html, end);
    }
  }

  // Makes the content exactly `plan`'s blocks, in order, moving as few nodes as it can;
  // runs of new nodes go in at once.
  private swap(plan: Piece[], html: string, documentPath: string | null) {
    const keep = new Set<Block>();
    for (const p of plan) keep.add(p.block);
    const content = this.content;
    for (const p of this.shown) if (!keep.has(p.block)) for (const n of p.block.nodes) if (n.parentNode === content) content.removeChild(n);
    let ref = content.firstChild;
    let batch: DocumentFragment | null = null;
    for (const p of plan) {
      for (const n of p.block.nodes) {
        if (n !== ref) {
          (batch ??= content.ownerDocument.createDocumentFragment()).appendChild(n);
          continue;
        }
        if (batch) content.insertBefore(batch, ref);
        batch = null;
        ref = ref.nextSibling;
      }
    }
    if (batch) content.insertBefore(batch, ref);
    this.shown = plan.slice();
    this.shownHtml = html;
    this.shownPath = documentPath;
  }
}
