import { afterEach, describe, expect, it, vi } from "vitest";
import { createRef } from "react";
import Editor, { type EditorProps } from "../src/components/Editor";
import { HEAD_CHARS, LONG_LINE, PART_CHARS, PART_LINES, STAGED_FROM, TYPED_LINES, TextLoad, headOf, partOf, staged, textLoad, typedRest } from "../src/lib/textLoad";
import { DocumentView } from "../src/state/documentView";
import { makeFileTab, type OpenFileTab } from "../src/state/tabRecord";
import { TabsStore } from "../src/state/tabs";
import { mount, type Mounted } from "./render";
import { act } from "react";

vi.setConfig({ testTimeout: 30000 });

// A note of `n` characters in lines of 80, its characters telling their place.
const note = (n: number) => {
  const lines: string[] = [];
  let len = 0;
  for (let i = 0; len < n; i++) {
    const l = `line ${i} `.padEnd(79, ".");
    lines.push(l);
    len += l.length + 1;
  }
  return lines.join("\n").slice(0, n);
};
const long = note(STAGED_FROM + 50000);
const firstStep = long.slice(0, long.indexOf("\n", HEAD_CHARS) + 1);

describe("the first step of a long text", () => {
  it.each([
    ["a short text", note(STAGED_FROM - 1), 0, null],
    ["a long text", long, 0, firstStep],
    ["a long text, the caret at the step's end", long, firstStep.length - 1, firstStep],
    ["a long text, the caret past the step", long, firstStep.length, null],
    ["one long line", "x".repeat(STAGED_FROM + 10), 0, null],
    // A formula or paragraph on one line across the step's size: the step ends before it.
    ["a title, then one long line", "# Title\n\n" + "x & ".repeat(STAGED_FROM) + "\nend\n", 0, "# Title\n\n"],
    ["a title, then one long line, the caret in it", "# Title\n\n" + "x & ".repeat(STAGED_FROM) + "\nend\n", 12, null],
    ["a line that ends a little past the step's size", note(HEAD_CHARS - 40) + "y".repeat(HEAD_CHARS) + "\n" + note(STAGED_FROM), 0, note(HEAD_CHARS - 40) + "y".repeat(HEAD_CHARS) + "\n"],
    // Shorter texts with a line too long to lay out within a frame: the line comes second.
    ["a short text ending in a long line", "# Title\n\n" + "x & ".repeat(LONG_LINE / 4 + 1), 0, "# Title\n\n"],
    ["a short text with a long line, then more", note(HEAD_CHARS) + "\n" + "x".repeat(LONG_LINE + 1) + "\n" + note(1000), 0, note(HEAD_CHARS) + "\n"],
    ["a short text whose longest line just fits", "# Title\n\n" + "x".repeat(LONG_LINE) + "\nend\n", 0, null],
    ["a short text of one long line", "x".repeat(LONG_LINE + 10), 0, null],
  ])("%s", (_, text, caret, want) => {
    const head = headOf(text, caret);
    expect(head).toBe(want);
    if (head !== null) {
      expect(head.endsWith("\n")).toBe(true);
      expect(text.startsWith(head)).toBe(true);
    }
  });
});

describe("which texts go in in two steps", () => {
  it.each([
    ["a short note", note(6000), false],
    ["a long note", long, true],
    ["a short note of ordinary lines", note(LONG_LINE * 3), false],
    ["a short note ending in a long line", note(1000) + "\n" + "y".repeat(LONG_LINE + 1), true],
    ["a short note with a long line inside", note(1000) + "\n" + "y".repeat(LONG_LINE + 1) + "\n" + note(1000), true],
    ["a short note whose longest line just fits", note(1000) + "\n" + "y".repeat(LONG_LINE) + "\n" + note(1000), false],
  ])("%s", (_, text, want) => expect(staged(text)).toBe(want));
});

describe("a rest typed in", () => {
  const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i}`).join("\n");
  it.each([
    ["one long line", "x & ".repeat(30000), true],
    ["a long line and a few after it", "x & ".repeat(30000) + "\n\nThe end.\n", true],
    ["as many line feeds as may be typed", lines(TYPED_LINES + 1), true],
    ["one line feed more", lines(TYPED_LINES + 2), false],
    ["a carriage return", "x".repeat(100) + "\r\nend", false],
  ])("%s: typed %#", (_, rest, want) => expect(typedRest(rest)).toBe(want));

  // Its parts, one after another, are the rest.
  const parts = (rest: string) => {
    const out: string[] = [];
    for (let at = 0; at < rest.length; ) {
      const p = partOf(rest.slice(at));
      expect(p.length).toBeGreaterThan(0);
      out.push(p);
      at += p.length;
    }
    return out;
  };
  it.each([
    ["a short rest is one part", "x & y\n\nend\n", ["x & y\n\nend\n"]],
    ["a long line in parts of the largest size", "y".repeat(PART_CHARS * 2 + 5), ["y".repeat(PART_CHARS), "y".repeat(PART_CHARS), "yyyyy"]],
    ["a part ends after its last line feed", "a\n".repeat(PART_LINES + 2), ["a\n".repeat(PART_LINES), "a\na\n"]],
    ["a sign of two halves stays whole", "y".repeat(PART_CHARS - 1) + "😀end", ["y".repeat(PART_CHARS - 1), "😀end"]],
  ])("%s", (_, rest, want) => {
    expect(parts(rest)).toEqual(want);
    expect(parts(rest).join("")).toBe(rest);
  });
});

describe("text load", () => {
  it("runs what waits at once when idle, else in order at the end; a cancelled one never", () => {
    const load = new TextLoad();
    const ran: string[] = [];
    load.whenDone(() => ran.push("idle"));
    expect(ran).toEqual(["idle"]);
    load.begin();
    load.whenDone(() => ran.push("a"));
    const cancel = load.whenDone(() => ran.push("cancelled"));
    load.whenDone(() => ran.push("b"));
    cancel();
    expect(ran).toEqual(["idle"]);
    load.done();
    expect(ran).toEqual(["idle", "a", "b"]);
    load.done();
    expect(ran).toEqual(["idle", "a", "b"]);
  });
});

// The editor's second step done (the task after the next frame), and a frame more.
const secondStep = () =>
  act(async () => {
    await vi.waitFor(() => expect(textLoad.pending).toBe(false));
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  });

// An editor's props for `value`, the changes it reports collected.
function editorProps(value: string, over: Partial<EditorProps> = {}) {
  const changes: string[] = [];
  const editorRef = createRef<HTMLTextAreaElement | null>() as React.RefObject<HTMLTextAreaElement | null>;
  const props: EditorProps = {
    value,
    onChange: (t) => changes.push(t),
    editorRef,
    selectionRef: { current: { start: 0, end: 0 } },
    fontSize: 16,
    searchTerm: "",
    isSearchVisible: false,
    onCursorChange: () => {},
    activeLine: 0,
    isTypewriterMode: false,
    showLineNumbers: false,
    searchMatchIndex: -1,
    searchMatches: [],
    ...over,
  };
  return { props, changes };
}

describe("editor with a long note", () => {
  let m: Mounted | null = null;
  afterEach(() => {
    m?.unmount();
    m = null;
    document.body.innerHTML = "";
  });

  function editor(value: string, over: Partial<EditorProps> = {}) {
    const { props, changes } = editorProps(value, over);
    m = mount(<Editor {...props} />);
    return { ta: props.editorRef.current!, changes, props };
  }

  const typeAt = (ta: HTMLTextAreaElement, at: number, ch: string) =>
    act(() => {
      ta.setRangeText(ch, at, at, "end");
      ta.dispatchEvent(new Event("input", { bubbles: true }));
    });

  it("shows the first screens at once and the whole text after the next frame, the caret kept", async () => {
    const { ta, props } = editor(long, { selectionRef: { current: { start: 40, end: 60 } } });
    expect(ta.value).toBe(firstStep);
    expect(textLoad.pending).toBe(true);
    ta.setSelectionRange(40, 60);
    await secondStep();
    expect(ta.value).toBe(long);
    expect(textLoad.pending).toBe(false);
    expect([ta.selectionStart, ta.selectionEnd]).toEqual([40, 60]);
    expect(props.selectionRef.current).toEqual({ start: 40, end: 60 });
  });

  it("keeps what is typed before the rest is in, and reports the whole text with it", async () => {
    const { ta, changes } = editor(long);
    typeAt(ta, 5, "X");
    const want = long.slice(0, 5) + "X" + long.slice(5);
    expect(changes).toEqual([want]);
    await secondStep();
    expect(ta.value).toBe(want);
    typeAt(ta, ta.value.length, "!");
    expect(changes.at(-1)).toBe(want + "!");
  });

  it("puts a short note in whole, and a long one whole when the caret is past its first screens", () => {
    expect(editor(note(5000)).ta.value).toBe(note(5000));
    m?.unmount();
    const caret = firstStep.length + 10;
    expect(editor(long, { selectionRef: { current: { start: caret, end: caret } } }).ta.value).toBe(long);
    expect(textLoad.pending).toBe(false);
  });

  it.each([
    ["Ctrl+End", { key: "End", ctrlKey: true }, true],
    ["Page Down", { key: "PageDown" }, true],
    ["Ctrl+A", { key: "a", ctrlKey: true }, true],
    ["Delete", { key: "Delete" }, true],
    ["a typed character", { key: "x" }, false],
    ["Shift alone", { key: "Shift", shiftKey: true }, false],
  ])("between the steps, %s finds the whole text in (%#)", (_, init, whole) => {
    const { ta } = editor(long, { selectionRef: { current: { start: 40, end: 40 } } });
    act(() => {
      ta.dispatchEvent(new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true }));
    });
    expect(ta.value).toBe(whole ? long : firstStep);
    expect(textLoad.pending).toBe(!whole);
    if (whole) expect([ta.selectionStart, ta.selectionEnd]).toEqual([40, 40]);
  });

  it("an undo before the rest is in works on the whole text", async () => {
    const { ta, changes } = editor(long);
    typeAt(ta, 0, "Y");
    act(() => {
      ta.dispatchEvent(new KeyboardEvent("keydown", { key: "z", code: "KeyZ", ctrlKey: true, bubbles: true, cancelable: true }));
    });
    expect(ta.value).toBe(long);
    expect(changes.at(-1)).toBe(long);
    await secondStep();
    expect(ta.value).toBe(long);
  });
});

// A note whose long line is typed into the text area after the first step. The page's
// typing (execCommand) is WebKit's own; here it inserts at the selection and fires the
// input event as WebKit does, or as `alter` says.
describe("editor with a long line typed in", () => {
  const lineNote = "# Title\n\nSome text.\n\n$$" + "1 & 2 \\\\ ".repeat(12000) + "$$\n\nThe end.\n";
  const head = "# Title\n\nSome text.\n\n";
  let m: Mounted | null = null;
  let typed: string[] = [];
  afterEach(() => {
    m?.unmount();
    m = null;
    document.body.innerHTML = "";
    delete (document as { execCommand?: unknown }).execCommand;
    vi.restoreAllMocks();
  });

  function typing(alter: (s: string) => string | false = (s) => s) {
    typed = [];
    (document as { execCommand?: unknown }).execCommand = (cmd: string, _ui: boolean, text: string) => {
      const ta = document.activeElement as HTMLTextAreaElement;
      const put = alter(text);
      if (cmd !== "insertText" || put === false) return false;
      typed.push(text);
      ta.setRangeText(put, ta.selectionStart, ta.selectionEnd, "end");
      ta.dispatchEvent(new InputEvent("input", { bubbles: true, data: put, inputType: "insertText" }));
      return true;
    };
  }

  function editor(selection = { start: 0, end: 0 }) {
    const { props, changes } = editorProps(lineNote, { selectionRef: { current: selection } });
    m = mount(<Editor {...props} />);
    const ta = props.editorRef.current!;
    ta.focus();
    ta.setSelectionRange(selection.start, selection.end);
    return { ta, changes };
  }

  // Each part takes 20 ms of the clock, so a task takes two.
  const slowParts = () => {
    let t = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (t += 10));
  };

  it("types the rest in parts over several tasks, reporting no change, the caret where it was", async () => {
    typing();
    slowParts();
    const { ta, changes } = editor({ start: 3, end: 5 });
    expect(ta.value).toBe(head);
    const sizes: number[] = [];
    await act(async () => {
      while (textLoad.pending) {
        sizes.push(ta.value.length);
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      }
    });
    expect(ta.value).toBe(lineNote);
    expect(typed.join("")).toBe(lineNote.slice(head.length));
    expect(typed.length).toBeGreaterThan(3);
    expect(new Set(sizes).size).toBeGreaterThan(2);
    expect(changes).toEqual([]);
    expect([ta.selectionStart, ta.selectionEnd]).toEqual([3, 5]);
  });

  it("keeps what is typed meanwhile, and reports the whole text with it", async () => {
    typing();
    slowParts();
    const { ta, changes } = editor();
    await act(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    expect(textLoad.pending).toBe(true);
    act(() => {
      ta.setRangeText("X", 2, 2, "end");
      ta.dispatchEvent(new Event("input", { bubbles: true }));
    });
    const want = lineNote.slice(0, 2) + "X" + lineNote.slice(2);
    expect(changes).toEqual([want]);
    await secondStep();
    expect(ta.value).toBe(want);
    expect(changes).toEqual([want]);
    expect(ta.selectionStart).toBe(3);
  });

  it("Ctrl+End between the parts types all the rest at once", async () => {
    typing();
    slowParts();
    const { ta } = editor();
    await act(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    const before = typed.length;
    act(() => {
      ta.dispatchEvent(new KeyboardEvent("keydown", { key: "End", ctrlKey: true, bubbles: true, cancelable: true }));
    });
    expect(ta.value).toBe(lineNote);
    expect(textLoad.pending).toBe(false);
    expect(typed.length).toBe(before + 1);
  });

  it.each([
    ["the text area refuses to type", () => false as const],
    ["it types something else", (s: string) => s.replace(/&/g, "and")],
    ["it types nothing", () => ""],
  ])("when %s, the rest goes in whole", async (_, alter) => {
    typing(alter);
    const { ta, changes } = editor({ start: 4, end: 4 });
    await secondStep();
    expect(ta.value).toBe(lineNote);
    expect(changes).toEqual([]);
    expect([ta.selectionStart, ta.selectionEnd]).toEqual([4, 4]);
  });

  it("waits a moment for the focus an open gives the editor, then types the rest", async () => {
    typing();
    const { ta } = editor();
    ta.blur();
    await act(() => new Promise((r) => setTimeout(r, 80)));
    expect(textLoad.pending).toBe(true);
    expect(ta.value).toBe(head);
    ta.focus();
    await secondStep();
    expect(ta.value).toBe(lineNote);
    expect(typed.join("")).toBe(lineNote.slice(head.length));
  });

  it("without the focus the rest goes in whole", async () => {
    typing();
    const { ta } = editor();
    ta.blur();
    await secondStep();
    expect(ta.value).toBe(lineNote);
    expect(typed).toEqual([]);
  });
});

const tabsOf = (tabs: OpenFileTab[]) => new TabsStore({ tabs, active: 0 }, { now: () => 7, onLeave: () => {}, focusEditor: () => {} });

// The long note shown while the editor is between its two steps; the renders asked for,
// and those whose answer has been let through to be shown.
function longShown(quiet = () => true) {
  const load = new TextLoad();
  const tabs = tabsOf([makeFileTab("/short.md", "# S"), makeFileTab("/long.md", long)]);
  const view = new DocumentView(tabs, () => 16, load, quiet);
  const asked: string[] = [];
  const shown: string[] = [];
  const cancels: (() => void)[] = [];
  view.onRender(({ text, shown: when }) => {
    const name = text.slice(0, 3);
    asked.push(name);
    if (when) cancels.push(when(() => shown.push(name)));
    else shown.push(name);
  });
  tabs.switchTo(1);
  load.begin();
  return { load, tabs, asked, shown, cancels };
}
const aFrameLater = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 20)));

describe("document view with a long note", () => {
  it("asks for its render at once and shows it once the editor has the whole text and drew a frame with it", async () => {
    const { load, tabs, asked, shown } = longShown();
    expect(asked).toEqual(["lin"]);
    await aFrameLater();
    expect(shown).toEqual([]);
    load.done();
    expect(shown).toEqual([]);
    await vi.waitFor(() => expect(shown).toEqual(["lin"]));
    // a short note is shown at once
    tabs.switchTo(0);
    expect(shown).toEqual(["lin", "# S"]);
  });

  it("shows it only once the user has stopped typing", async () => {
    let typing = true;
    const { load, shown } = longShown(() => !typing);
    load.done();
    await aFrameLater();
    await aFrameLater();
    expect(shown).toEqual([]);
    typing = false;
    await vi.waitFor(() => expect(shown).toEqual(["lin"]));
  });

  it("a held answer cancelled is never shown", async () => {
    const { load, shown, cancels } = longShown();
    cancels.forEach((c) => c());
    load.done();
    await aFrameLater();
    expect(shown).toEqual([]);
  });
});

describe("focusing the editor on a long note", () => {
  it.each([
    ["scrolls to the line again after the second step", false, 400 * 16 * 1.6],
    ["leaves the scroll alone when the caret moved meanwhile", true, 0],
  ])("%s", async (_, moved, top) => {
    const load = new TextLoad();
    const ta = document.createElement("textarea");
    ta.value = long;
    document.body.append(ta);
    try {
      const view = new DocumentView(tabsOf([makeFileTab("/long.md", long)]), () => 16, load);
      view.editorRef.current = ta;
      load.begin();
      view.focusEditor(30000, 400);
      await new Promise((r) => setTimeout(r, 80));
      expect(document.activeElement).toBe(ta);
      expect(view.selectionRef.current).toEqual({ start: 30000, end: 30000 });
      // the second step puts the first screens' offset back
      ta.scrollTop = 0;
      if (moved) view.selectionRef.current = { start: 12, end: 12 };
      load.done();
      expect(ta.scrollTop).toBe(top);
    } finally {
      ta.remove();
    }
  });
});
