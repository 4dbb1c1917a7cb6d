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

function renderFormula(tex: string, displayMode: boolean): string {
  try {
    return katex.renderToString(tex, { displayMode, throwOnError: false });
  } catch (e) {
    const span = document.createElement("span");
    span.className = "text-red-500";
    span.textContent = "Math Error: " + errorText(e);
    return span.outerHTML;
  }
}

type Piece = { text: string } | { html: string };

function splitInline(text: string, out: Piece[]) {
  let last = 0;
  for (const m of text.matchAll(INLINE)) {
    if (m.index! > last) out.push({ text: text.slice(last, m.index) });
    out.push({ html: renderFormula(m[1].trim(), false) });
    last = m.index! + m[0].length;
  }
  if (last < text.length) out.push({ text: text.slice(last) });
}

export function splitMath(text: string): Piece[] {
  const out: Piece[] = [];
  let last = 0;
  for (const m of text.matchAll(DISPLAY)) {
    if (m.index! > last) splitInline(text.slice(last, m.index), out);
    out.push({ html: renderFormula(m[1], true) });
    last = m.index! + m[0].length;
  }
  if (last < text.length) splitInline(text.slice(last), out);
  return out;
}

export function typesetMath(root: Node): void {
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
  for (const node of nodes) {
    const pieces = splitMath(node.data);
    if (!pieces.some((p) => "html" in p)) continue;
    const span = doc.createElement("span");
    for (const p of pieces) {
      if ("text" in p) span.appendChild(doc.createTextNode(p.text));
      else {
        const tpl = doc.createElement("template");
        tpl.innerHTML = p.html;
        span.appendChild(tpl.content);
      }
    }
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
