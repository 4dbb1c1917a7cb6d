// The text area's controller on a real jsdom text area: typing and undo, the indent and
// formatting keys, a note from outside, and pictures dropped in.
import { afterEach, describe, expect, it } from "vitest";
import { TextAreaController } from "../src/components/textAreaController";
import type { Selection } from "../src/state/tabRecord";

const areas: TextAreaController[] = [];
afterEach(() => {
  areas.splice(0).forEach((c) => {
    c.attach(null);
    c.dispose();
  });
  document.body.innerHTML = "";
});

// A controller on a focused text area showing `text`, with what it reported.
function setup(text: string, selection: Selection = { start: 0, end: 0 }, onImageUpload?: (f: File) => void) {
  const ta = document.createElement("textarea");
  document.body.append(ta);
  const changes: string[] = [];
  const lines: number[] = [];
  const selectionRef = { current: selection };
  const ctl = new TextAreaController(
    { onChange: (t) => changes.push(t), selectionRef, onCursorChange: (l) => lines.push(l), onImageUpload },
    text,
  );
  areas.push(ctl);
  ctl.attach(ta);
  ctl.showValue(text);
  ta.focus();
  return { ta, ctl, changes, lines, selectionRef };
}

// What a key typed into the text area leaves there: its text in at the caret, then input.
function type(ta: HTMLTextAreaElement, s: string) {
  ta.setRangeText(s, ta.selectionStart, ta.selectionEnd, "end");
  ta.dispatchEvent(new Event("input", { bubbles: true }));
}

function key(ta: HTMLTextAreaElement, k: string, mods: KeyboardEventInit = {}) {
  const code = k.length === 1 ? "Key" + k.toUpperCase() : k;
  const e = new KeyboardEvent("keydown", { key: k, code, bubbles: true, cancelable: true, ...mods });
  ta.dispatchEvent(e);
  return e;
}

// The caret an edit places is set in the next task.
const nextTask = () => new Promise((r) => setTimeout(r, 0));

describe("text area controller", () => {
  it("undoes typing by words and redoes it, each step reported", () => {
    const { ta, changes, selectionRef } = setup("Hi", { start: 2, end: 2 });
    ta.setSelectionRange(2, 2);
    for (const ch of " there") type(ta, ch);
    for (const ch of " you") type(ta, ch);
    expect(changes.at(-1)).toBe("Hi there you");
    expect(selectionRef.current).toEqual({ start: 12, end: 12 });
    const undo = key(ta, "z", { ctrlKey: true });
    expect(undo.defaultPrevented).toBe(true);
    expect(ta.value).toBe("Hi there ");
    key(ta, "z", { ctrlKey: true });
    expect(ta.value).toBe("Hi ");
    key(ta, "z", { ctrlKey: true, shiftKey: true });
    expect(ta.value).toBe("Hi there ");
    key(ta, "y", { ctrlKey: true });
    expect(ta.value).toBe("Hi there you");
    expect(changes.slice(-4)).toEqual(["Hi there ", "Hi ", "Hi there ", "Hi there you"]);
  });

  it("a note from outside starts a new history: undo does not bring back the last one", () => {
    const { ta, ctl, changes } = setup("first");
    ta.setSelectionRange(5, 5);
    type(ta, "!");
    ctl.showValue("first!");
    ctl.showValue("second note");
    expect(ta.value).toBe("second note");
    const n = changes.length;
    key(ta, "z", { ctrlKey: true });
    expect(ta.value).toBe("second note");
    expect(changes.length).toBe(n);
  });

  it("Tab indents the lines a selection touches and Shift+Tab takes it back, the selection placed after", async () => {
    const { ta, changes, lines, selectionRef } = setup("a\nb\nc");
    ta.setSelectionRange(0, 3);
    const tab = key(ta, "Tab");
    expect(tab.defaultPrevented).toBe(true);
    expect(ta.value).toBe("    a\n    b\nc");
    expect(changes.at(-1)).toBe("    a\n    b\nc");
    await nextTask();
    expect(document.activeElement).toBe(ta);
    expect(selectionRef.current).toEqual({ start: ta.selectionStart, end: ta.selectionEnd });
    expect(ta.value.slice(ta.selectionStart, ta.selectionEnd)).toContain("a\n    b");
    expect(lines.at(-1)).toBe(0);
    key(ta, "Tab", { shiftKey: true });
    expect(ta.value).toBe("a\nb\nc");
  });

  it.each([
    ["b", "**word**"],
    ["i", "*word*"],
    ["e", "`word`"],
    ["k", "[word](url)"],
  ])("Ctrl+%s wraps the selection, and one undo gives the text before it", async (k, wrapped) => {
    const { ta, changes, selectionRef } = setup("a  here");
    ta.setSelectionRange(2, 2);
    type(ta, "word");
    ta.setSelectionRange(2, 6);
    expect(key(ta, k, { ctrlKey: true }).defaultPrevented).toBe(true);
    expect(ta.value).toBe(`a ${wrapped} here`);
    expect(changes.at(-1)).toBe(ta.value);
    await nextTask();
    expect(selectionRef.current).toEqual({ start: ta.selectionStart, end: ta.selectionEnd });
    key(ta, "z", { ctrlKey: true });
    expect(ta.value).toBe("a word here");
  });

  it("hands dropped pictures on and leaves other files to the text area", () => {
    const taken: string[] = [];
    const { ta } = setup("", undefined, (f) => taken.push(f.name));
    const drop = (files: File[]) => {
      const e = new Event("drop", { bubbles: true, cancelable: true });
      Object.defineProperty(e, "dataTransfer", { value: { files } });
      ta.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect(drop([new File(["x"], "notes.txt", { type: "text/plain" })])).toBe(false);
    expect(drop([new File(["x"], "a.png", { type: "image/png" }), new File(["x"], "b.txt", { type: "text/plain" })])).toBe(true);
    expect(taken).toEqual(["a.png"]);
  });
});
