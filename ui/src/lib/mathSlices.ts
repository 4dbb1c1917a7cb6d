// A block's formulas typeset without holding the window: KaTeX runs in a worker (here,
// between pauses, where there is none), and the block's new markup is built between
// pauses too, so a paragraph of thousands of formulas takes keys and frames meanwhile.
// The result is what typesetMath (math.ts) makes of the same block.
import { errorText } from "./errors";
import { DISPLAY_BLOCK, findMath, mathErrorHtml, mathTextNodes, renderFormula, type Found } from "./math";
import type { FormulaDone, FormulaJob } from "./formulaJobs";

// Past any of these a formula shows as its source with a notice: the length of its TeX,
// KaTeX's time on it (in the worker, which is stopped then), and the length of its markup,
// which is what laying it out costs the window. `perText`: the formulas of one text (a
// paragraph of them) typeset at most; those after it stay as written, after the notice.
// Each step of laying out a paragraph lays out all of it: past a few thousand formulas one
// step alone holds the window for a second.
export const FORMULA_BOUND = { texChars: 20_000, typesetMs: 2000, htmlChars: 100_000, perText: 2_000 };
export const FORMULA_TOO_LARGE = "Formula too large to typeset";

export type SliceOptions = {
  // Work before the event loop gets its turn (ms).
  sliceMs: number;
  yieldTo: () => Promise<void>;
  // False once the result would never be shown: the work stops there.
  isLive: () => boolean;
};

function notice(): HTMLElement {
  const note = document.createElement("span");
  note.className = "math-notice";
  note.textContent = FORMULA_TOO_LARGE;
  return note;
}

export function tooLargeHtml(tex: string, display: boolean): string {
  const box = document.createElement("span");
  box.className = "math-too-large";
  const code = document.createElement("code");
  code.textContent = display ? `$$${tex}$$` : `$${tex}$`;
  box.append(code, " ", notice());
  return box.outerHTML;
}

const noticeHtml = () => " " + notice().outerHTML + " ";

// A text's pieces with its formulas past `perText` turned back into the text they were
// written as, the notice before them.
type Part = Found | { html: string };
function capFormulas(pieces: Found[]): Part[] {
  let formulas = 0;
  const out: Part[] = [];
  for (const p of pieces) {
    if (!("tex" in p) || ++formulas <= FORMULA_BOUND.perText) out.push(p);
    else {
      if (formulas === FORMULA_BOUND.perText + 1) out.push({ html: noticeHtml() });
      out.push({ text: p.source });
    }
  }
  return out;
}

const bounded = (html: string, tex: string, display: boolean) => (html.length > FORMULA_BOUND.htmlChars ? tooLargeHtml(tex, display) : html);

// Formulas already typeset, by mode and TeX: an edit, or a run that takes over from a
// stale one, pays only for what is new. Forgotten all at once past its size.
const CACHE_CHARS = 32_000_000;
const cache = new Map<string, string>();
let cachedChars = 0;
function remember(key: string, html: string): string {
  if (cachedChars + html.length > CACHE_CHARS) {
    cache.clear();
    cachedChars = 0;
  }
  cache.set(key, html);
  cachedChars += key.length + html.length;
  return html;
}

type Waiting = { job: FormulaJob; done: (html: string) => void };

// The worker and the formulas sent to it, in the order it takes them. One that it has
// been on past the bound is answered as too large and the worker is started anew for the
// rest.
class FormulaWorker {
  private worker: Worker;
  private waiting = new Map<number, Waiting>();
  private queued: FormulaJob[] = [];
  private next = 0;
  private heard = 0;
  private watch: ReturnType<typeof setTimeout> | undefined;
  broken = false;

  constructor(private make: () => Worker) {
    this.worker = this.start();
  }

  private start(): Worker {
    const w = this.make();
    w.onmessage = (e: MessageEvent<FormulaDone[]>) => this.answer(e.data);
    w.onerror = (e) => {
      e.preventDefault();
      this.fail();
    };
    return w;
  }

  typeset(tex: string, display: boolean): Promise<string> {
    return new Promise((done) => {
      const job = { id: ++this.next, tex, display };
      this.waiting.set(job.id, { job, done });
      if (this.queued.push(job) === 1) queueMicrotask(() => this.send());
    });
  }

  private send() {
    const jobs = this.queued;
    this.queued = [];
    if (this.broken || !jobs.length) return;
    if (this.waiting.size === jobs.length) this.heard = performance.now();
    this.worker.postMessage(jobs);
    this.arm();
  }

  private answer(list: FormulaDone[]) {
    this.heard = performance.now();
    for (const d of list) {
      const w = this.waiting.get(d.id);
      if (!w) continue;
      this.waiting.delete(d.id);
      w.done("html" in d ? d.html : mathErrorHtml(d.error));
    }
  }

  private arm() {
    if (this.watch !== undefined) return;
    const due = this.heard + FORMULA_BOUND.typesetMs;
    this.watch = setTimeout(() => this.check(due), Math.max(10, due - performance.now()));
  }

  private check(due: number) {
    this.watch = undefined;
    if (!this.waiting.size || this.broken) return;
    const now = performance.now();
    // A late timer means this thread was busy: the worker's answers may be queued behind it.
    if (now - due > 100 || now - this.heard < FORMULA_BOUND.typesetMs) return this.arm();
    const [id, stuck] = this.waiting.entries().next().value!;
    this.waiting.delete(id);
    this.worker.terminate();
    this.worker = this.start();
    stuck.done(tooLargeHtml(stuck.job.tex, stuck.job.display));
    this.heard = now;
    const rest = Array.from(this.waiting.values(), (w) => w.job);
    if (rest.length) {
      this.worker.postMessage(rest);
      this.arm();
    }
  }

  // No worker after all: what it was given is typeset here.
  private fail() {
    this.broken = true;
    this.worker.terminate();
    const left = Array.from(this.waiting.values());
    this.waiting.clear();
    this.queued = [];
    for (const w of left) w.done(renderFormula(w.job.tex, w.job.display));
  }
}

let worker: FormulaWorker | null | undefined;
function formulaWorker(): FormulaWorker | null {
  if (worker === undefined) {
    try {
      worker = typeof Worker === "function" ? new FormulaWorker(() => new Worker(new URL("./formula.worker.ts", import.meta.url), { type: "module" })) : null;
    } catch (e) {
      console.error("Formulas are typeset on the page's thread:", errorText(e));
      worker = null;
    }
  }
  return worker?.broken ? null : worker;
}

// A formula's markup: at once when known (or when typeset here), else the worker's answer.
function formulaHtml(tex: string, display: boolean, w: FormulaWorker | null): string | Promise<string> {
  const key = (display ? "D" : "I") + tex;
  const known = cache.get(key);
  if (known !== undefined) return known;
  if (tex.length > FORMULA_BOUND.texChars) return tooLargeHtml(tex, display);
  if (!w) return remember(key, bounded(renderFormula(tex, display), tex, display));
  return w.typeset(tex, display).then((html) => remember(key, bounded(html, tex, display)));
}

const escapeText = (s: string) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
// Markup parsed at a time while a block's nodes are built.
const CHUNK_CHARS = 64_000;

// WebKit's HTML parser cuts a text at every PARSER_CUT characters into nodes of their own,
// across which a formula would fall apart: the node that was cut takes those after it back.
const PARSER_CUT = 65536;
function joinParserCuts(root: Node) {
  for (const t of mathTextNodes(root)) {
    if (!t.parentNode) continue;
    while (t.data.length >= PARSER_CUT && t.nextSibling?.nodeType === Node.TEXT_NODE) {
      const next = t.nextSibling as Text;
      t.appendData(next.data);
      next.remove();
    }
  }
}

// Typesets the formulas in `root`'s text nodes as typesetMath does, answering the spans
// that took their places with the count of formulas in each; null when the work stopped
// because it went stale (`root` is then half done).
export async function typesetMathInSlices(root: Node, o: SliceOptions): Promise<{ span: HTMLElement; formulas: number }[] | null> {
  const made: { span: HTMLElement; formulas: number }[] = [];
  joinParserCuts(root);
  const nodes = mathTextNodes(root);
  const found = nodes.map((n) => capFormulas(findMath(n.data)));
  // A display formula written over lines: its element's text is its TeX.
  const blocks = Array.from((root as ParentNode).querySelectorAll(`div.${DISPLAY_BLOCK}`));
  if (!blocks.length && !found.some((pieces) => pieces.some((p) => "tex" in p))) return made;
  const doc = root.ownerDocument ?? (root as Document);
  let start = performance.now();
  const pause = async () => {
    if (performance.now() - start < o.sliceMs) return true;
    await o.yieldTo();
    start = performance.now();
    return o.isLive();
  };
  const w = formulaWorker();
  // Every formula of the block asked for first: the worker works through them while this
  // thread builds the markup of those already done. (Pauses come only between two pieces
  // of work of a kind: a block of one formula runs in one go.)
  const html: (string | Promise<string>)[][] = [];
  let asked = 0;
  for (const pieces of found) {
    const row: (string | Promise<string>)[] = [];
    for (const p of pieces) {
      if (!("tex" in p)) continue;
      if (!w && asked++ > 0 && !(await pause())) return null;
      row.push(formulaHtml(p.tex, p.display, w));
    }
    html.push(row);
  }
  const blockHtml: (string | Promise<string>)[] = [];
  for (const el of blocks) {
    if (!w && asked++ > 0 && !(await pause())) return null;
    blockHtml.push(formulaHtml(el.textContent ?? "", true, w));
  }
  let built = 0;
  for (let i = 0; i < nodes.length; i++) {
    if (!html[i].length) continue;
    if (built++ > 0 && !(await pause())) return null;
    const span = doc.createElement("span");
    let chunk = "";
    const flush = () => {
      if (!chunk) return;
      const tpl = doc.createElement("template");
      tpl.innerHTML = chunk;
      span.appendChild(tpl.content);
      chunk = "";
    };
    let k = 0;
    for (const p of found[i]) {
      if ("tex" in p) {
        const h = html[i][k++];
        chunk += typeof h === "string" ? h : await h;
      } else if ("html" in p) chunk += p.html;
      else if (/[\r\0]/.test(p.text)) {
        // The parser would change these characters: the text goes in as it is.
        flush();
        span.appendChild(doc.createTextNode(p.text));
      } else chunk += escapeText(p.text);
      if (chunk.length >= CHUNK_CHARS) {
        flush();
        if (k < html[i].length && !(await pause())) return null;
      }
    }
    flush();
    nodes[i].replaceWith(span);
    made.push({ span, formulas: html[i].length });
  }
  for (let i = 0; i < blocks.length; i++) {
    if (built++ > 0 && !(await pause())) return null;
    const h = blockHtml[i];
    const tpl = doc.createElement("template");
    tpl.innerHTML = typeof h === "string" ? h : await h;
    blocks[i].replaceChildren(tpl.content);
  }
  return made;
}
