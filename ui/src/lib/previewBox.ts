// The preview as a box of its own: the rendered document lives in an open shadow root
// under an app-owned host, so its style sheets and style attributes apply inside the
// preview only and its selectors cannot see the app's own elements (tab titles, paths,
// the explorer). The scroll container around the host is the containing block and the
// clip (class `preview-pane`), so nothing positioned fixed, nor a host restyled through
// `:host`, reaches outside the pane.

export const PREVIEW_CONTENT_CLASS = "prose prose-custom max-w-none";

// The page's own style sheets, copied into the shadow root first so that a document's
// styles still come after them, as they did in the page.
function copyPageStyles(root: ShadowRoot): void {
  for (const el of Array.from(document.head.querySelectorAll('link[rel~="stylesheet"], style')))
    root.appendChild(el.cloneNode(true));
}

// Makes `host` the preview's shadow host (once) and answers the content element.
export function attachPreviewBox(host: HTMLElement): HTMLElement {
  const existing = host.shadowRoot?.querySelector<HTMLElement>("[data-preview-content]");
  if (existing) return existing;
  const root = host.attachShadow({ mode: "open" });
  copyPageStyles(root);
  const content = document.createElement("div");
  content.className = PREVIEW_CONTENT_CLASS;
  content.setAttribute("data-preview-content", "");
  content.setAttribute("data-testid", "preview-content");
  root.appendChild(content);
  return content;
}

// The content element inside a preview scroll container, or null.
export function previewContent(box: Element | null | undefined): HTMLElement | null {
  const host = box?.querySelector("[data-preview-host]");
  return host?.shadowRoot?.querySelector<HTMLElement>("[data-preview-content]") ?? null;
}

// The element an event really happened on: inside the shadow root `target` is only the
// host, so handlers read the composed path.
export function eventElement(e: Event): Element | null {
  for (const n of e.composedPath()) if (n instanceof Element) return n;
  return null;
}

// The nearest element on the event's path matching `selector` (the target itself included).
export function closestOnPath(e: Event, selector: string): Element | null {
  for (const n of e.composedPath()) if (n instanceof Element && n.matches(selector)) return n;
  return null;
}
