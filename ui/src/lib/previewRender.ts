// Renders document HTML into the preview: clean in an inert document, typeset math,
// draw diagrams, then swap in one step. The HTML is taken in top-level pieces (see
// htmlPieces): pieces whose text did not change since the shown content keep their
// nodes, found by comparing the new text with the shown one from both ends, so an edit
// in a long document parses, cleans, typesets and lays out only the pieces it touched.
//
// New pieces are worked on one at a time in slices of a few milliseconds, with the
// event loop free in between, so a note with hundreds of formulas never holds up keys
// or frames. A piece is only ever shown whole (typeset; its diagrams drawn, except in a
// note shown anew, whose diagrams are drawn once shown, nearest the view first), and each
// is built exactly as a single pass over the whole document would build it. A long note
// shown anew (nothing to keep) shows its first screenful as soon as that is ready, which
// is what is on screen first, then grows at its end in steps; otherwise the new content
// is swapped in once, at the end. A new block that replaces a shown one of the same shape
// changes that one's nodes where they differ instead of taking its place (see morph).
import { DIAGRAM_PENDING, DiagramQueue, drawDiagramsIn, placeDiagrams } from "./diagrams";
import { commonPrefix, commonSuffix, cutsAllowed, nextCut, parsePiece } from "./htmlPieces";
import { morphable, morphNode } from "./morph";
import { cleaner, loadCleaner } from "./cleaner";
import { nextTask, untilFrame } from "./timers";
import type { SliceOptions } from "./mathSlices";

// KaTeX is large and most notes hold no formula: it loads with the first block that may.
let math: Promise<typeof import("./mathSlices")> | null = null;
async function typesetMath(root: HTMLElement, o: SliceOptions): Promise<{ span: HTMLElement; formulas: number }[] | null> {
  // (a display formula over lines comes as lib/math's element, its TeX without "$")
  if (!root.textContent?.includes("$") && !root.querySelector("div.math-display")) return [];
  math ??= import("./mathSlices").catch((e) => {
    math = null;
    throw e;
  });
  return (await math).typesetMathInSlices(root, o);
}

// `key`: the piece's HTML; `clean`: the parser ends clean after it, so another piece may
// follow it (only the document's last piece may be without); `first`: it starts the
// document, which is parsed in a mode of its own (see htmlPieces).
// `taken`: another block took over its nodes (see updateInPlace); it is never shown again.
// `held`: the contents of its spans of many formulas, not yet in them (see revealHeld).
type Block = { key: string; nodes: Node[]; clean: boolean; first: boolean; taken?: boolean; held?: Held[] };
type Held = { span: HTMLElement; rest: Node[] };
// A block placed at [start, end) of a render's HTML.
type Piece = { start: number; end: number; block: Block };

// What one block's formulas may take of the window's thread at a time (ms), where a block
// alone holds many: its markup is built in slices, between which keys and frames come.
export const BLOCK_SLICE_MS = 40;

// A span of at least this many formulas (one paragraph of them) goes up in steps, its
// start first: laying it out whole held the window for seconds.
export const REVEAL_FORMULAS = 100;
// What one such step may hold the window's thread for its layout (ms).
export const REVEAL_STEP_MS = 80;

export type Yield = () => Promise<void>;

export type RenderOptions = {
  // Work before the event loop gets its turn (ms); Infinity: no slicing.
  sliceMs?: number;
  yieldTo?: Yield;
  // A note shown anew with more pieces than this shows its first this many as soon as
  // they are ready, then grows at its end in steps (see render).
  progressiveBlocks?: number;
  // What one growth step may cost (ms), from its swap to its frame drawn; the next step's
  // size follows from the last.
  growMs?: number;
  // Whether the user has left the window alone for a while: a growth step (a long frame)
  // waits for that, so keys and clicks come first.
  quiet?: () => boolean;
  // Resolves once the content's new layout has been drawn (a growth step's cost).
  settle?: (content: HTMLElement) => Promise<void>;
};

// The content laid out now, then its frame drawn (or a tenth of a second, where no frame
// comes: a hidden window draws none).
export const afterPaint = (content: HTMLElement): Promise<void> => {
  void content.offsetHeight;
  return untilFrame();
};

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// KaTeX's fonts, all loaded in `doc` (at most a few seconds' wait). Each one that comes in
// later, with the first formula that needs it, lays out anew all the text shown in it.
function loadMathFonts(doc: Document): Promise<void> {
  const loads: Promise<unknown>[] = [];
  doc.fonts?.forEach((f) => {
    if (/^["']?KaTeX_/.test(f.family)) loads.push(f.load().catch(() => {}));
  });
  return Promise.race([Promise.all(loads), sleep(3000)]).then(() => {});
}

// The inert document templates parse into: nothing built in it loads or runs.
let inert: Document | null = null;
const inertDocument = () => (inert ??= document.createElement("template").content.ownerDocument);

function finishHeld(block: Block) {
  for (const h of block.held ?? []) h.span.append(...h.rest);
  block.held = undefined;
}

export class PreviewRenderer {
  private shown: Piece[] = [];
  private shownHtml = "";
  private shownPath: string | null | undefined = undefined;
  // What is shown is only the top of the note (it was still growing).
  private partial = false;
  // Blocks a run built but never showed (it went stale): the next run of the same
  // document takes them, so typing during a long first render does not start it over.
  private spare: Block[] = [];
  private sparePath: string | null | undefined = undefined;
  private content: HTMLElement;
  private options: Required<RenderOptions>;
  private mathFonts: Promise<void> | null = null;
  private diagrams: DiagramQueue;

  constructor(content: HTMLElement, options: RenderOptions = {}) {
    this.content = content;
    this.options = { sliceMs: 8, yieldTo: nextTask, progressiveBlocks: 40, growMs: 250, quiet: () => true, settle: afterPaint, ...options };
    this.diagrams = new DiagramQueue(content, this.options.yieldTo);
  }

  // `isLive` tells, after the asynchronous steps, whether this run may still swap.
  async render(html: string, documentPath: string | null, isLive: () => boolean): Promise<void> {
    // The first (empty) render of a pane starts the cleaner's load, ahead of any HTML.
    if (!cleaner) loadCleaner().catch(() => {});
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

    const { sliceMs, yieldTo, progressiveBlocks, growMs, quiet, settle } = this.options;
    // Shown anew, or a run that takes over from one that had shown only the top: the
    // note grows at its end in steps, each laid out apart. One swap of a whole long note
    // is one layout of all of it: seconds, with no key answered meanwhile.
    const growing = tail.size === 0 && (plan.length === 0 || this.partial);
    const cuts = cutsAllowed(html);
    let step = progressiveBlocks;
    // Blocks shown before this run cost a step nothing.
    const wasShown = new Set(this.shown.map((q) => q.block));
    // plan[0, shownTo) is what the content shows.
    let shownTo = 0;
    const unshownIn = (from: number, to: number) => {
      let n = 0;
      for (let i = from; i < to; i++) if (!wasShown.has(plan[i].block)) n++;
      return n;
    };
    // Shows `step` more new blocks of plan[0, limit), if that many are ready, and sizes
    // the next step so that its swap, layout and paint cost about `growMs`, from what
    // this one cost.
    const grow = async (limit: number) => {
      let c = shownTo;
      let n = 0;
      while (c < limit && n < step) if (!wasShown.has(plan[c++].block)) n++;
      if (n < step) return;
      while (c < limit && wasShown.has(plan[c].block)) c++;
      const start = performance.now();
      this.swap(plan.slice(0, c), html, documentPath);
      shownTo = c;
      await settle(this.content);
      const took = performance.now() - start;
      step = Math.round(Math.min(2 * n, Math.max(n / 2, progressiveBlocks, (n * growMs) / Math.max(took, 1))));
    };
    const untilQuiet = async () => {
      while (!quiet() && isLive()) await sleep(50);
    };
    // A block that takes long (many formulas, a diagram) lets the blocks before it show
    // first, once, while the user leaves the window alone.
    const slow = async () => {
      if (!growing || !isLive() || !quiet() || unshownIn(shownTo, plan.length) === 0) return;
      this.swap(plan.slice(), html, documentPath);
      shownTo = plan.length;
      await settle(this.content);
    };
    const run = { isLive, slow, growing };
    let sliceStart = performance.now();
    let pos = plan.at(-1)?.end ?? 0;
    while (pos < html.length) {
      const rest = tail.get(pos);
      if (rest !== undefined) {
        for (let i = rest; i < moved.length; i++) plan.push(moved[i]);
        break;
      }
      let built = await this.build(html, pos, pos, cuts, reusable, documentPath, run);
      // Its text would join the text that ends the piece before: build the two as one.
      if (built === "join") built = await this.build(html, plan.at(-1)!.start, pos + 1, cuts, reusable, documentPath, run, plan.pop());
      if (built === "join") throw new Error("unreachable: a piece that starts with a tag");
      if (built === "stale") return;
      const { piece, fresh } = built;
      plan.push(piece);
      pos = piece.end;
      if (!fresh || performance.now() - sliceStart < sliceMs) continue;
      // Stale: its result would never be shown, so the rest is not worth doing.
      if (!isLive()) return;
      // The top first, once it fills the pane, then step by step while the user leaves
      // the window alone; building goes on meanwhile. (Not the newest piece: the next may
      // have to be joined to it.)
      if (growing && pos < html.length && quiet()) await grow(plan.length - 1);
      await yieldTo();
      if (!isLive()) return;
      sliceStart = performance.now();
    }
    if (!isLive()) return;
    if (growing) {
      // What was built while the user was busy goes up in steps too.
      while (unshownIn(shownTo, plan.length) > step) {
        await untilQuiet();
        if (!isLive()) return;
        await grow(plan.length);
        if (!isLive()) return;
      }
      await untilQuiet();
      if (!isLive()) return;
    }
    this.swap(plan, html, documentPath);
    this.spare = [];
  }

  // The piece of `html` that starts at the clean cut `pos` and ends at or after `min`: an
  // unchanged block found by its text, or parsed, cleaned, typeset and drawn. A proposed
  // cut after which the parser is not clean is moved on, by twice as many proposed cuts
  // each time. "join": the piece starts with text (see htmlPieces), so the cut at `pos`
  // must go. "stale": the run went stale while its formulas were typeset.
  private async build(
    html: string,
    pos: number,
    min: number,
    cuts: boolean,
    reusable: Map<string, Block[]>,
    path: string | null,
    run: { isLive: () => boolean; slow: () => Promise<void>; growing: boolean },
    dropped?: Piece,
  ): Promise<{ piece: Piece; fresh: boolean } | "join" | "stale"> {
    if (dropped) this.spare = this.spare.filter((b) => b !== dropped.block);
    let end = pos;
    while (end < min || end === pos) end = cuts ? nextCut(html, end) : html.length;
    for (let more = 1; ; more *= 2) {
      const key = html.slice(pos, end);
      const last = end === html.length;
      const list = reusable.get(key);
      const i = list ? list.findIndex((b) => !b.taken && (b.clean || last) && b.first === (pos === 0)) : -1;
      if (i >= 0) return { piece: { start: pos, end, block: list!.splice(i, 1)[0] }, fresh: false };
      const { nodes, clean, textFirst } = parsePiece(key, pos === 0, last);
      if (textFirst) return "join";
      if (clean || last) {
        const wrap = inertDocument().createElement("div");
        wrap.append(...nodes);
        const purify = cleaner ?? (await loadCleaner());
        purify.cleanChildrenInPlace(wrap);
        purify.rewriteImageSources(wrap, path);
        const { sliceMs, yieldTo } = this.options;
        const inBlock = async () => {
          await run.slow();
          await yieldTo();
        };
        const spans = await typesetMath(wrap, { sliceMs: Math.max(sliceMs, BLOCK_SLICE_MS), yieldTo: inBlock, isLive: run.isLive });
        if (!spans) return "stale";
        const held = spans.filter((m) => m.formulas >= REVEAL_FORMULAS).map(({ span }) => ({ span, rest: Array.from(span.childNodes) }));
        for (const h of held) h.span.replaceChildren();
        if (wrap.querySelector(".katex")) await (this.mathFonts ??= loadMathFonts(this.content.ownerDocument));
        // A note shown anew draws its diagrams once shown, those in view first; an edit's
        // block shows its diagram drawn, as the block it replaces did.
        placeDiagrams(wrap, wrap.ownerDocument);
        if (!run.growing) await drawDiagramsIn(wrap, inBlock);
        const block: Block = { key, nodes: Array.from(wrap.childNodes), clean, first: pos === 0, held: held.length ? held : undefined };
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
    // A block that goes is whole again, for a later run that takes it or its nodes.
    for (const p of this.shown) if (!keep.has(p.block)) finishHeld(p.block);
    this.updateInPlace(plan, keep);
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
    // Only the text the shown pieces cover: a note still growing must not look finished to
    // the next run, which would keep its shown top as the note's unchanged end.
    const end = plan.at(-1)?.end ?? 0;
    this.partial = end < html.length;
    this.shownHtml = this.partial ? html.slice(0, end) : html;
    this.shownPath = documentPath;
    if (plan.some((p) => p.block.held)) void this.revealHeld();
    if (this.content.querySelector("div." + DIAGRAM_PENDING)) this.diagrams.wake();
  }

  private revealing = false;

  // Moves the held contents of the shown blocks into their spans, in document order, a
  // step per frame, each step sized so that its layout takes about REVEAL_STEP_MS (keys
  // typed meanwhile wait no longer than that). Blocks that stay shown keep going up
  // across runs.
  private async revealHeld() {
    if (this.revealing) return;
    this.revealing = true;
    try {
      let step = REVEAL_FORMULAS / 2;
      for (;;) {
        const block = this.shown.find((p) => p.block.held)?.block;
        if (!block) return;
        const h = block.held![0];
        const start = performance.now();
        h.span.append(...h.rest.splice(0, step));
        if (!h.rest.length) block.held!.shift();
        if (!block.held!.length) block.held = undefined;
        void this.content.offsetHeight;
        const took = performance.now() - start;
        step = Math.round(Math.min(4 * step, Math.max(20, (step * REVEAL_STEP_MS) / Math.max(took, 1))));
        await this.options.settle(this.content);
        await this.options.yieldTo();
      }
    } catch (e) {
      console.error("Failed to render preview:", e);
    } finally {
      this.revealing = false;
    }
  }

  // A new block that takes the place of a shown one that goes (the next one after the
  // last kept block before it) and has the same shape at the top takes over that block's
  // nodes, changed into its own (see morph), so the swap inserts nothing there.
  private updateInPlace(plan: Piece[], keep: Set<Block>) {
    const old = this.shown;
    const at = new Map<Block, number>();
    old.forEach((p, i) => at.set(p.block, i));
    let taken = false;
    let j = 0;
    for (const p of plan) {
      const i = at.get(p.block);
      if (i !== undefined) {
        j = Math.max(j, i + 1);
        continue;
      }
      const gone = old[j]?.block;
      if (!gone || keep.has(gone) || p.block.held || !gone.nodes.every((n) => n.parentNode === this.content) || !morphable(gone.nodes, p.block.nodes)) continue;
      p.block.nodes = gone.nodes.map((n, k) => morphNode(n, p.block.nodes[k]));
      gone.nodes = [];
      gone.taken = true;
      taken = true;
      j++;
    }
    if (taken) this.spare = this.spare.filter((b) => !b.taken);
  }
}
