// Drives the note's text area by hand instead of through React: the text put in (a long
// one in two steps, see lib/textLoad), its own undo history, the indent and formatting
// keys, the caret reported and put back, and pasted or dropped pictures handed on.
// The Editor owns one, gives it the latest props on each render, attaches it to its
// text area and calls it from its effects.
import type { RefObject } from "react";
import { FORMAT_KEYS, formatEdit, indentEdit, type Edit } from "../lib/editing";
import { keyOf } from "../lib/events";
import { UndoHistory } from "../lib/history";
import { lineOfOffset } from "../lib/outline";
import { headOf, partOf, textLoad, typedRest } from "../lib/textLoad";
import { afterFrame } from "../lib/timers";
import type { Selection } from "../state/tabRecord";

export type TextAreaProps = {
  onChange: (text: string) => void;
  // The note's selection record: written where the user placed the caret, put back after renders.
  selectionRef: RefObject<Selection>;
  onCursorChange: (line: number) => void;
  onImageUpload?: (file: File) => void;
};

// Parts of a rest typed in one task, until it has taken this long.
const PARTS_MS = 30;
// An open puts the focus in the editor a moment after the note shows (a click elsewhere,
// in the file tree, took it): the rest waits this long for it before it goes in whole.
const FOCUS_WAIT_MS = 250;

const MODIFIER_KEYS = new Set(["Shift", "Control", "Alt", "Meta", "Super", "Hyper", "AltGraph", "CapsLock", "NumLock"]);
// A key that types a character, or only holds a modifier, or none the text area knows:
// what it does to the text area does not depend on the text past the caret's screen.
const typedInPlace = (e: KeyboardEvent) =>
  MODIFIER_KEYS.has(e.key) || e.key === "Unidentified" || (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey);

export class TextAreaController {
  props: TextAreaProps;
  private readonly history: UndoHistory;
  private ta: HTMLTextAreaElement | null = null;
  private detachListeners: (() => void) | null = null;
  // the value coming next is the one this controller reported
  private ownChange = false;
  // the last value came from outside: its selection is put back once more after a frame
  private outsideValue = true;
  // the text shown (all of it), null until the first is put in
  private shownValue: string | null = null;
  // a long text's part not in the text area yet, and the pending second step
  private tail = "";
  private loading: (() => void) | null = null;
  private loadFrom = 0;
  // Reading a large text area's selection costs a walk over its text, so the last
  // selection read from or written to it is remembered and compared instead.
  private known: Selection = { start: -1, end: -1 };
  // the key's input already reported the caret, so its keyup need not
  private caretFresh = false;
  // a part of the rest is being typed in: its input is not the user's
  private typing = false;
  // the user is composing a character (an input method): no part goes in meanwhile
  private composing = false;

  constructor(props: TextAreaProps, value: string) {
    this.props = props;
    this.history = new UndoHistory(value, Date.now());
  }

  // The text area's events are handled natively: the page framework's own selection
  // tracking would read the selection of a large text on every key.
  attach(ta: HTMLTextAreaElement | null): void {
    this.detachListeners?.();
    this.detachListeners = null;
    this.ta = ta;
    if (!ta) return;
    const on = <K extends keyof HTMLElementEventMap>(type: K, fn: (e: HTMLElementEventMap[K]) => void) => {
      ta.addEventListener(type, fn);
      return () => ta.removeEventListener(type, fn);
    };
    const offs = [
      on("focusin", (e) => e.stopPropagation()),
      on("input", (e) => this.onInput(e)),
      on("compositionstart", () => (this.composing = true)),
      on("compositionend", () => (this.composing = false)),
      on("keydown", (e) => this.onKeyDown(e)),
      on("keyup", () => {
        if (!this.caretFresh) this.reportCaret();
        this.caretFresh = false;
      }),
      on("click", () => this.reportCaret()),
      on("select", () => this.reportCaret()),
      on("paste", (e) => {
        const files: File[] = [];
        for (const item of Array.from(e.clipboardData?.items ?? [])) {
          if (!item.type.startsWith("image/")) continue;
          const f = item.getAsFile();
          if (f) files.push(f);
        }
        this.takeImages(files, e);
      }),
      on("drop", (e) => this.takeImages(Array.from(e.dataTransfer?.files ?? []), e)),
    ];
    this.detachListeners = () => offs.forEach((f) => f());
  }

  // The editor is gone: a second step still to come never runs.
  dispose(): void {
    if (!this.loading) return;
    this.loading();
    this.loading = null;
    textLoad.done();
  }

  // A new value from the props (after the render that brought it): put in unless it is
  // what the text area shows; one from outside starts a new undo history.
  showValue(value: string): void {
    const ta = this.ta;
    if (ta && value !== this.shownValue) {
      this.put(ta, value, !this.ownChange);
      this.shownValue = value;
    }
    if (!this.ownChange) {
      this.history.reset(value);
      this.outsideValue = true;
    }
    this.ownChange = false;
  }

  // Re-apply the remembered selection (whoever placed the caret wrote the record).
  restoreSelection(): void {
    const ta = this.ta;
    const sel = this.props.selectionRef.current;
    if (!ta || !sel) return;
    if (this.known.start === sel.start && this.known.end === sel.end) return;
    if (ta.selectionStart !== sel.start || ta.selectionEnd !== sel.end) ta.setSelectionRange(sel.start, sel.end);
    this.known = { start: sel.start, end: sel.end };
  }

  // A text from outside may have moved the text area's own selection: it is put back
  // once more in the next frame. Answers a cancel, or nothing to cancel.
  restoreAfterOutside(): (() => void) | undefined {
    if (!this.outsideValue) return;
    this.outsideValue = false;
    this.known = { start: -1, end: -1 };
    const id = requestAnimationFrame(() => this.restoreSelection());
    return () => cancelAnimationFrame(id);
  }

  // The text in the text area, with the part still to come.
  private areaText(ta: HTMLTextAreaElement): string {
    return this.tail === "" ? ta.value : ta.value + this.tail;
  }

  // The second step of a long text. A rest of few lines is typed in while the text area has
  // the focus (typing goes where the focus is; it waits a moment for it), a few parts a
  // task, a frame between tasks.
  private loadRest(): void {
    this.loading = null;
    const ta = this.ta;
    if (!ta || !this.typable()) return this.finishLoad();
    if (document.activeElement !== ta) {
      if (performance.now() - this.loadFrom >= FOCUS_WAIT_MS) return this.finishLoad();
      this.loading = afterFrame(() => this.loadRest());
      return;
    }
    if (!this.composing) {
      const until = performance.now() + PARTS_MS;
      do if (!this.typePart(ta, partOf(this.tail))) return this.finishLoad();
      while (this.tail !== "" && performance.now() < until);
    }
    if (this.tail === "") return this.finishLoad();
    this.loading = afterFrame(() => this.loadRest());
  }

  // The rest at once, for a key that acts on the whole text. Typed in one part where it
  // may be: after a new value the text area's first edit lays out all of its text again
  // (150 ms for a line of 100 KB), after a typed one only from where it is.
  private loadAll(): void {
    this.loading?.();
    this.loading = null;
    const ta = this.ta;
    if (ta && document.activeElement === ta && this.typable() && !this.composing) this.typePart(ta, this.tail);
    this.finishLoad();
  }

  private typable(): boolean {
    return this.tail !== "" && typeof document.execCommand === "function" && typedRest(this.tail);
  }

  // Types `part`, the start of the rest, at the text area's end; the user's selection and
  // scroll stay. False when the text area took it otherwise than given (it is then as before).
  private typePart(ta: HTMLTextAreaElement, part: string): boolean {
    const before = ta.value;
    const { selectionStart: start, selectionEnd: end, selectionDirection: direction, scrollTop: top } = ta;
    ta.setSelectionRange(before.length, before.length);
    this.typing = true;
    let typed = false;
    try {
      typed = document.execCommand("insertText", false, part);
    } finally {
      this.typing = false;
    }
    const ok = typed && ta.value.length === before.length + part.length && ta.value.endsWith(part);
    if (!ok) ta.value = before;
    else this.tail = this.tail.slice(part.length);
    ta.setSelectionRange(start, end, direction);
    this.known = { start, end };
    ta.scrollTop = top;
    return ok;
  }

  // The rest goes in whole, the caret and scroll offset stay.
  private finishLoad(): void {
    this.loading = null;
    const ta = this.ta;
    if (ta && this.tail !== "") {
      const top = ta.scrollTop;
      const direction = ta.selectionDirection;
      ta.value += this.tail;
      this.tail = "";
      const sel = this.props.selectionRef.current ?? { start: 0, end: 0 };
      const len = ta.value.length;
      ta.setSelectionRange(Math.min(sel.start, len), Math.min(sel.end, len), direction);
      this.known = { start: ta.selectionStart, end: ta.selectionEnd };
      ta.scrollTop = top;
    }
    textLoad.done();
  }

  // A text from outside (a note shown) may go in in two steps, when the text area is at
  // its top: an edit's text goes in whole, where the user is.
  private put(ta: HTMLTextAreaElement, text: string, outside = false): void {
    const wasLoading = this.loading !== null;
    this.loading?.();
    this.loading = null;
    const head = outside && ta.scrollTop === 0 ? headOf(text, this.props.selectionRef.current?.end ?? 0) : null;
    this.tail = head === null ? "" : text.slice(head.length);
    ta.value = head ?? text;
    if (head !== null) {
      textLoad.begin();
      this.loadFrom = performance.now();
      this.loading = afterFrame(() => this.loadRest());
    } else if (wasLoading) textLoad.done();
  }

  private emit(text: string): void {
    if (text !== this.shownValue) {
      this.ownChange = true;
      this.shownValue = text;
      this.props.onChange(text);
    }
  }

  private reportCaret(): void {
    const ta = this.ta;
    if (!ta) return;
    const start = ta.selectionStart;
    const end = ta.selectionEnd;
    this.known = { start, end };
    if (document.activeElement === ta) this.props.selectionRef.current = { start, end };
    this.props.onCursorChange(lineOfOffset(this.shownValue ?? "", start));
  }

  private applyEdit(ed: Edit): void {
    const ta = this.ta!;
    this.put(ta, ed.text);
    this.emit(ed.text);
    this.history.push(ed.text);
    setTimeout(() => {
      ta.focus();
      ta.setSelectionRange(ed.start, ed.end);
      this.props.selectionRef.current = { start: ed.start, end: ed.end };
      this.known = { start: ed.start, end: ed.end };
      this.props.onCursorChange(lineOfOffset(ed.text, ed.start));
    }, 0);
  }

  private setText(text: string): void {
    this.put(this.ta!, text);
    this.emit(text);
    this.reportCaret();
  }

  private onKeyDown(e: KeyboardEvent): void {
    const ta = e.currentTarget as HTMLTextAreaElement;
    // Between the two steps only a typed character acts where it is: any other key (Ctrl+End,
    // Page Down, Ctrl+A, a shortcut) acts on the whole text, so the rest goes in first.
    if (this.loading && !typedInPlace(e)) this.loadAll();
    // read only for the keys that need it: it copies the whole text
    const text = () => this.areaText(ta);
    this.caretFresh = false;
    const mod = e.ctrlKey || e.metaKey;
    const k = e.key.toLowerCase();
    if (mod && !e.altKey && (k === "z" || e.code === "KeyZ")) {
      e.preventDefault();
      const t = e.shiftKey ? this.history.redo() : this.history.undo(text());
      if (t !== null) this.setText(t);
      return;
    }
    if (mod && !e.altKey && (k === "y" || e.code === "KeyY")) {
      e.preventDefault();
      const t = this.history.redo();
      if (t !== null) this.setText(t);
      return;
    }
    if (keyOf(e) === "Tab") {
      e.preventDefault();
      const ed = indentEdit(text(), ta.selectionStart, ta.selectionEnd, e.shiftKey);
      if (ed) this.applyEdit(ed);
      return;
    }
    if (mod && !e.shiftKey && !e.altKey) {
      const fk = FORMAT_KEYS.find((c) => k === c || e.code === "Key" + c.toUpperCase());
      if (fk) {
        e.preventDefault();
        const t = text();
        if (t !== this.history.last) this.history.push(t);
        this.applyEdit(formatEdit(t, ta.selectionStart, ta.selectionEnd, fk));
      }
    }
  }

  private onInput(e: Event): void {
    // Kept from the page's own handlers: their generic input tracking would read
    // and compare the whole text once more.
    e.stopPropagation();
    if (this.typing) return;
    const text = this.areaText(e.currentTarget as HTMLTextAreaElement);
    this.emit(text);
    this.history.typed(text, Date.now());
    this.reportCaret();
    this.caretFresh = true;
  }

  private takeImages(files: File[], e: Event): void {
    const upload = this.props.onImageUpload;
    const images = files.filter((f) => f.type.startsWith("image/"));
    if (images.length === 0 || !upload) return;
    e.preventDefault();
    for (const f of images) upload(f);
  }
}
