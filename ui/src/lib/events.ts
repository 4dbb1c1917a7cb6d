// What the webview's DOM events mean, read the same way everywhere: key names as
// WebKitGTK reports them, and which elements count as text fields.

type KeyLike = { key: string; code: string };

// Shift+Tab reaches the page as key "Unidentified" (X sends ISO_Left_Tab), with the
// code "Tab"; every other key keeps its own name.
export function keyOf(e: KeyLike): string {
  return e.key === "Unidentified" && e.code === "Tab" ? "Tab" : e.key;
}

// Inputs that take typed text; buttons, sliders, check boxes, colour and file pickers do not.
const TEXT_INPUT_TYPES = new Set(["text", "search", "url", "tel", "email", "password", "number", ""]);

export function isTextField(el: Element | null): boolean {
  if (!el) return false;
  const tag = el.tagName;
  if (tag === "TEXTAREA") return true;
  if (tag === "INPUT") return TEXT_INPUT_TYPES.has((el.getAttribute("type") ?? "").toLowerCase());
  return (el as HTMLElement).isContentEditable === true;
}

// Listeners added to several targets, removed together. The removing method is taken when
// the listener is added: in the preview's frame a document's named images may later
// shadow the document's own (`<img name="removeEventListener">`).
export class Listeners {
  private added: (() => void)[] = [];

  add<E extends Event>(target: EventTarget, type: string, fn: (e: E) => void, options?: AddEventListenerOptions): void {
    const listener = fn as EventListener;
    target.addEventListener(type, listener, options);
    const remove = target.removeEventListener;
    this.added.push(() => remove.call(target, type, listener, options));
  }

  removeAll(): void {
    for (const r of this.added.splice(0)) r();
  }
}
