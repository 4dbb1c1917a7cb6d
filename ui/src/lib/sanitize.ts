// Cleaning of HTML that comes from documents or release notes, in an inert document:
// nothing in it loads or runs until the result is swapped into the page.
import DOMPurify from "dompurify";
import { localImageUrl } from "../platform";
import { cleanCss, cssLoadsOutside, cssWithin } from "./css";
import { parentPath, resolveRelative } from "./paths";

const FORBID_TAGS = ["script", "iframe", "frame", "frameset", "object", "embed", "meta", "base", "link", "form", "portal"];

// Popovers and invoker commands put an element into the top layer, above every box the
// preview could hold it in.
const FORBID_ATTR = ["action", "formaction", "srcdoc", "popover", "popovertarget", "popovertargetaction", "command", "commandfor"];

const purifier = DOMPurify(window);

// Attributes that only ever hold text, never an address.
const TEXT_ONLY_ATTR = /^(alt|title|data-.*|aria-.*)$/;

// Only the page's own rewriting of image sources (after cleaning) names the image route:
// whatever names it in a document (srcset, poster, SVG href, feImage, CSS url()) goes,
// and a document's CSS loads nothing remote.
purifier.addHook("uponSanitizeAttribute", (_node, data) => {
  const name = data.attrName.toLowerCase();
  if (name === "style") {
    data.attrValue = cleanCss(data.attrValue);
    return;
  }
  if (TEXT_ONLY_ATTR.test(name)) return;
  const compact = data.attrValue.replace(/[\u0000-\u0020\u00a0\u1680\u180e\u2000-\u2029\u205f\u3000]/g, "").toLowerCase();
  if (compact.includes("vellora-image:") || (compact.includes("(") && cssLoadsOutside(data.attrValue))) data.keepAttr = false;
});
purifier.addHook("uponSanitizeElement", (node, data) => {
  if (data.tagName === "style" && node.textContent) node.textContent = cleanCss(node.textContent);
});

const DOCUMENT_CONFIG = {
  ADD_ATTR: ["target"],
  FORBID_TAGS,
  FORBID_ATTR,
};

export function cleanHtml(html: string): DocumentFragment {
  return purifier.sanitize(html, { ...DOCUMENT_CONFIG, RETURN_DOM_FRAGMENT: true }) as DocumentFragment;
}

// Cleans the children of `container` (an element of an inert document) where they stand.
export function cleanChildrenInPlace(container: Element): void {
  purifier.sanitize(container, { ...DOCUMENT_CONFIG, IN_PLACE: true });
}

// Mermaid's own output is cleaned once more before it enters the page; its labels
// are HTML inside foreignObject. Its style sheets keep only the rules that apply inside
// the diagram, the SVG whose id is `id`: the preview holds the note's elements too.
export function cleanSvg(svg: string, doc: Document, id: string): DocumentFragment {
  const frag = purifier.sanitize(svg, {
    RETURN_DOM_FRAGMENT: true,
    ADD_TAGS: ["foreignObject"],
    HTML_INTEGRATION_POINTS: { "annotation-xml": true, foreignobject: true },
    FORBID_TAGS,
    FORBID_ATTR,
  } as Parameters<typeof purifier.sanitize>[1]) as unknown as DocumentFragment;
  for (const style of Array.from(frag.querySelectorAll("style"))) style.textContent = cleanCss(cssWithin(style.textContent ?? "", id));
  return doc.importNode(frag, true);
}

const HAS_SCHEME = /^[a-z][a-z0-9+.-]*:/i;

function decode(path: string): string {
  return path
    .split("/")
    .map((s) => {
      try {
        return decodeURIComponent(s);
      } catch {
        return s;
      }
    })
    .join("/");
}

// Relative image sources are shown through the platform's read-only image route,
// resolved against the document's folder. Runs after cleaning: the cleaner drops every
// mention of the route, so a document cannot name it itself.
export function rewriteImageSources(root: ParentNode, documentPath: string | null): void {
  const folder = documentPath ? parentPath(documentPath) : null;
  for (const img of Array.from(root.querySelectorAll("img[src]"))) {
    const src = img.getAttribute("src") ?? "";
    if (src === "" || HAS_SCHEME.test(src) || src.startsWith("//") || src.startsWith("#")) continue;
    const path = decode(src.split(/[?#]/)[0]);
    if (path.startsWith("/")) img.setAttribute("src", localImageUrl(path));
    else if (folder) img.setAttribute("src", localImageUrl(resolveRelative(folder, path)));
  }
}
