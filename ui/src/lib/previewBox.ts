// The preview as a box of its own: the rendered document lives in a same-origin frame of
// the pane, a document apart from the app's. Its style sheets and style attributes apply
// inside it only, its selectors cannot see the app's own elements, whatever it positions
// fixed stays in the pane, and, above all, its layout and paint are the frame's own: a
// long note's preview holds tens of thousands of positioned boxes (KaTeX's), which every
// frame of the app's document would otherwise walk, however little changed.
//
// The app still hears what happens in the frame: link clicks go to the App's handler, keys
// and the pointer's presses are passed on to the app's document, and the theme follows.
// The frame's document is never trusted for its own methods once content is in it: a
// document's named images and ids would shadow them (`document.body`, `createElement`).

import { Listeners } from "./events";
import { installPointerPolicy } from "./pointerPolicy";
import { noteActivity } from "./userActivity";

export const PREVIEW_CONTENT_CLASS = "prose prose-custom max-w-none";

export type PreviewFrameHooks = {
  // The frame's document scrolled.
  onScroll: () => void;
  // A click or auxclick inside the frame (links are already kept from navigating).
  onClick: (e: MouseEvent) => void;
};

export type PreviewFrame = {
  // Where the rendered document goes.
  content: HTMLElement;
  // The frame's scrolling element: scrollTop, scrollHeight and clientHeight of the view.
  scroller: HTMLElement;
  detach: () => void;
};

// The page's own style sheets, copied into a frame's head.
export function copyPageStyles(head: HTMLElement): void {
  for (const el of Array.from(document.head.querySelectorAll('link[rel~="stylesheet"], style')))
    head.appendChild(head.ownerDocument.importNode(el, true));
}

// The root's theme (custom properties in its style, its data-theme) and classes.
function copyRoot(to: HTMLElement): void {
  const from = document.documentElement;
  for (const name of ["style", "data-theme", "class"]) {
    const v = from.getAttribute(name);
    if (v === null) to.removeAttribute(name);
    else to.setAttribute(name, v);
  }
  to.classList.add("preview-document");
}

const KEY_FIELDS = ["key", "code", "location", "repeat", "isComposing", "ctrlKey", "shiftKey", "altKey", "metaKey"] as const;

// A key pressed in the frame, pressed again on the app's document: the shortcuts and the
// held modifiers are the app's. What the app's handlers prevent, the frame does not do.
function passKeyOn(e: KeyboardEvent): void {
  const init: KeyboardEventInit = { bubbles: true, cancelable: true, composed: true };
  for (const k of KEY_FIELDS) (init as Record<string, unknown>)[k] = e[k];
  if (!document.dispatchEvent(new KeyboardEvent(e.type, init))) e.preventDefault();
}

// Sets up `frame` (an iframe of the app's document, without a source) once and answers
// its content element. `hooks` are read at each event, so they may change.
export function attachPreviewFrame(frame: HTMLIFrameElement, hooks: { current: PreviewFrameHooks }): PreviewFrame {
  const doc = frame.contentDocument;
  if (!doc) throw new Error("the preview frame has no document");
  // A standards-mode document (the frame's first one is in quirks mode, which KaTeX's
  // layout does not survive).
  doc.open();
  doc.write('<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><div class="p-8"><div></div></div></body></html>');
  doc.close();
  const root = doc.documentElement;
  const head = doc.head;
  const content = doc.body.firstElementChild!.firstElementChild as HTMLElement;
  content.className = PREVIEW_CONTENT_CLASS;
  content.setAttribute("data-preview-content", "");
  content.setAttribute("data-testid", "preview-content");
  copyPageStyles(head);
  copyRoot(root);
  const themeWatch = new MutationObserver(() => copyRoot(root));
  themeWatch.observe(document.documentElement, { attributes: true, attributeFilter: ["style", "data-theme", "class"] });

  const on = new Listeners();
  const win = doc.defaultView!;
  installPointerPolicy(doc, on);
  on.add(doc, "scroll", () => hooks.current.onScroll(), { passive: true });
  for (const type of ["click", "auxclick"])
    on.add<MouseEvent>(doc, type, (e) => {
      hooks.current.onClick(e);
      // Menus of the app close on a click elsewhere: this one happened on the frame.
      frame.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: e.button }));
    });
  on.add<MouseEvent>(doc, "mousedown", (e) => frame.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: e.button })));
  on.add(doc, "wheel", noteActivity, { passive: true });
  on.add(doc, "keydown", passKeyOn);
  on.add(doc, "keyup", passKeyOn);
  // Coming back to the window through the preview is coming back to the app.
  on.add(win, "focus", () => window.dispatchEvent(new FocusEvent("focus")));

  // A press in the app's document that moves over the frame (the splitter, a tab, a
  // selection) keeps its moves and its release in the app's document. (X's own moves stay
  // there anyway; quick ones, as WebDriver sends, went to the frame.)
  const release = () => frame.style.removeProperty("pointer-events");
  on.add<MouseEvent>(document, "mousedown", (e) => e.isTrusted && frame.style.setProperty("pointer-events", "none"), { capture: true });
  on.add(window, "mouseup", release, { capture: true });
  on.add<MouseEvent>(window, "mousemove", (e) => e.buttons === 0 && release(), { capture: true });
  on.add(window, "blur", release);

  return {
    content,
    scroller: root,
    detach: () => {
      on.removeAll();
      themeWatch.disconnect();
    },
  };
}

// The content element inside the preview's scroller (its frame's root), or null.
export function previewContent(scroller: Element | null | undefined): HTMLElement | null {
  return scroller?.querySelector<HTMLElement>("[data-preview-content]") ?? null;
}
