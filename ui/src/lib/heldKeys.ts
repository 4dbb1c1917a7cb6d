// Typing that arrives while a view's code is still loading: held back from whatever has
// the focus (the editor, mostly) and handed to the view's field once it is there, so a
// quick "Ctrl+Shift+P, type" loses no key and puts none into the document.
//
// Held: characters, Backspace (applied to the held text) and the list keys (Enter, arrows,
// Home, End, Page Up/Down, Tab), which the field gets after the text. Chords with Ctrl, Alt
// or Meta, Escape and lone modifiers pass, so shortcuts and closing still work.
const LIST_KEYS = new Set(["Enter", "ArrowDown", "ArrowUp", "Home", "End", "PageDown", "PageUp", "Tab"]);

export type Held = { text: string; keys: string[] };

export class KeyHold {
  private held: Held = { text: "", keys: [] };
  private target: EventTarget | null = null;

  constructor(private readonly keyTarget: () => EventTarget = () => window) {}

  get holding(): boolean {
    return this.target !== null;
  }

  start(): void {
    if (this.target) return;
    this.held = { text: "", keys: [] };
    this.target = this.keyTarget();
    this.target.addEventListener("keydown", this.onKey as EventListener, true);
  }

  // Stops holding and gives what was typed meanwhile.
  take(): Held {
    const out = this.held;
    this.target?.removeEventListener("keydown", this.onKey as EventListener, true);
    this.target = null;
    this.held = { text: "", keys: [] };
    return out;
  }

  private onKey = (e: KeyboardEvent) => {
    if (e.isComposing || e.ctrlKey || e.altKey || e.metaKey) return;
    const h = this.held;
    if ([...e.key].length === 1) h.text += e.key;
    else if (e.key === "Backspace") h.text = [...h.text].slice(0, -1).join("");
    else if (LIST_KEYS.has(e.key)) h.keys.push(e.key);
    else return;
    e.preventDefault();
    e.stopImmediatePropagation();
  };
}

// Keys typed into a palette that is still loading.
export const paletteKeys = new KeyHold();
// Keys typed while a tab's view (settings, global search) loads: the view shown before
// stays meanwhile, and its editor must not take them.
export const tabViewKeys = new KeyHold();
