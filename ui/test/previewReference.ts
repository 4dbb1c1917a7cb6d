import { typesetMath } from "../src/lib/math";
import { cleanChildrenInPlace, rewriteImageSources } from "../src/lib/sanitize";

// One parse of the whole text, cleaned and typeset in one go: what the preview must equal.
export function reference(html: string, path: string | null): HTMLElement {
  const t = document.createElement("template");
  t.innerHTML = html;
  const wrap = t.content.ownerDocument.createElement("div");
  wrap.append(t.content);
  cleanChildrenInPlace(wrap);
  rewriteImageSources(wrap, path);
  typesetMath(wrap);
  const el = document.createElement("div");
  el.append(...Array.from(wrap.childNodes));
  return el;
}
