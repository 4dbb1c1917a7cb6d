// Renders document HTML into the preview: clean in an inert document, typeset math,
// draw diagrams, then swap in one step. Top-level blocks whose HTML did not change
// since the shown content keep their nodes, so an edit in a long document cleans,
// typesets and lays out only the blocks it touched.
import { renderDiagrams } from "./diagrams";
import { typesetMath } from "./math";
import { cleanChildrenInPlace, rewriteImageSources } from "./sanitize";

type Block = { key: string; nodes: Node[] };

const blockKey = (n: Node): string =>
  n.nodeType === Node.ELEMENT_NODE ? (n as Element).outerHTML : "#" + n.nodeType + ":" + (n.textContent ?? "");

export class PreviewRenderer {
  private shown: Block[] = [];
  private shownPath: string | null | undefined = undefined;
  private content: HTMLElement;

  constructor(content: HTMLElement) {
    this.content = content;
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
    if (this.shownPath === documentPath) {
      for (const b of this.shown) {
        const list = reusable.get(b.key);
        if (list) list.push(b);
        else reusable.set(b.key, [b]);
      }
    }

    const container = doc.createElement("div");
    const plan: (Block | { key: string; wrap: HTMLElement })[] = keys.map((key, i) => {
      const old = reusable.get(key)?.shift();
      if (old) return old;
      const wrap = doc.createElement("div");
      wrap.appendChild(top[i]);
      container.appendChild(wrap);
      return { key, wrap };
    });

    if (container.firstChild) {
      cleanChildrenInPlace(container);
      rewriteImageSources(container, documentPath);
      typesetMath(container);
      await renderDiagrams(container, doc);
    }
    if (!isLive()) return;

    const next: Block[] = plan.map((p) => ("wrap" in p ? { key: p.key, nodes: Array.from(p.wrap.childNodes) } : p));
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
