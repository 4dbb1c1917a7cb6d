// Math in the preview: $$display$$ and $inline$ formulas in text nodes, typeset with
// KaTeX. Text inside code and pre (diagram sources included) shows as written. A formula
// written over lines between "$$" lines comes from the core as one element holding its TeX.
import { errorText } from "./errors";
import katex from "katex";

const DISPLAY = /\$\$\s*([\s\S]+?)\s*\$\$/g;
const INLINE = /(?<!\$)\$([^$\n]+?)\$(?!\$)/g;
// Elements whose text is never typeset; rejecting one skips its whole subtree.
const VERBATIM = new Set(["code", "pre"]);
export const DISPLAY_BLOCK = "math-display";

export const KATEX_OPTIONS = { throwOnError: false } as const;

// The markup shown for a formula KaTeX threw on.
export function mathErrorHtml(message: string): string {
  const span = document.createElement("span");
  span.className = "text-red-500";
  span.textContent = "Math Error: " + message;
  return span.outerHTML;
}

export function renderFormula(tex: string, displayMode: boolean): string {
  try {
    return katex.renderToString(tex, { ...KATEX_OPTIONS, displayMode });
  } catch (e) {
    return mathErrorHtml(errorText(e));
  }
}

type Piece = { text: string } | { html: string };
// A text node's pieces before typesetting: text, and formulas still to render.
// `source`: the formula as written, its dollars included.
export type Found = { text: string } | { tex: string; display: boolean; source: string };

function findInline(text: string, out: Found[]) {
  let last = 0;
  for (const m of text.matchAll(INLINE)) {
    if (m.index! > last) out.push({ text: text.slice(last, m.index) });
    out.push({ tex: m[1].trim(), display: false, source: m[0] });
    last = m.index! + m[0].length;
  }
  if (last < text.length) out.push({ text: text.slice(last) });
}

export function findMath(text: string): Found[] {
  const out: Found[] = [];
  let last = 0;
  for (const m of text.matchAll(DISPLAY)) {
    if (m.index! > last) findInline(text.slice(last, m.index), out);
    out.push({ tex: m[1], display: true, source: m[0] });
    last = m.index! + m[0].length;
  }
  if (last < text.length) findInline(text.slice(last), out);
  return out;
}

export function splitMath(text: string): Piece[] {
  return findMath(text).map((p) => ("text" in p ? p : { html: renderFormula(p.tex, p.display) }));
}

// The text nodes under `root` that may hold a formula, in document order.
export function mathTextNodes(root: Node): Text[] {
  const doc = root.ownerDocument ?? (root as Document);
  const walker = doc.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
    acceptNode: (n) =>
      n.nodeType === Node.TEXT_NODE
        ? NodeFilter.FILTER_ACCEPT
        : VERBATIM.has((n as Element).localName) || (n as Element).classList.contains(DISPLAY_BLOCK)
          ? NodeFilter.FILTER_REJECT
          : NodeFilter.FILTER_SKIP,
  });
  const nodes: Text[] = [];
  for (let n = walker.nextNode(); n; n = walker.nextNode()) if ((n as Text).data.includes("$")) nodes.push(n as Text);
  return nodes;
}

// Appends `pieces` to `span`: text as text, formulas' markup parsed.
export function appendPieces(span: HTMLElement, pieces: Piece[]): void {
  const doc = span.ownerDocument;
  for (const p of pieces) {
    if ("text" in p) span.appendChild(doc.createTextNode(p.text));
    else {
      const tpl = doc.createElement("template");
      tpl.innerHTML = p.html;
      span.appendChild(tpl.content);
    }
  }
}

export function typesetMath(root: Node): void {
  const doc = root.ownerDocument ?? (root as Document);
  for (const node of mathTextNodes(root)) {
    const pieces = splitMath(node.data);
    if (!pieces.some((p) => "html" in p)) continue;
    const span = doc.createElement("span");
    appendPieces(span, pieces);
    node.replaceWith(span);
  }
  typesetDisplayBlocks(root);
}

// Each display element's text, the TeX as written, becomes one display formula.
export function typesetDisplayBlocks(root: Node): void {
  const doc = root.ownerDocument ?? (root as Document);
  for (const el of Array.from((root as ParentNode).querySelectorAll(`div.${DISPLAY_BLOCK}`))) {
    const tpl = doc.createElement("template");
    tpl.innerHTML = renderFormula(el.textContent ?? "", true);
    el.replaceChildren(tpl.content);
  }
}
