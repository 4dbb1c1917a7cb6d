import { describe, expect, it } from "vitest";
import { formatEdit, indentEdit } from "../src/lib/editing";

describe("Tab and Shift+Tab", () => {
  const doc = "one\ntwo\nthree\nfour";
  it("indents every line a selection touches, a selection ending at a line start included", () => {
    // from the middle of line 2 to the start of line 4
    const s = doc.indexOf("wo");
    const e = doc.indexOf("four");
    const r = indentEdit(doc, s, e, false)!;
    expect(r.text).toBe("one\n    two\n    three\n    four");
    expect([r.start, r.end]).toEqual([s, e + 12]);
  });

  it.each([
    ["four spaces", "    a\n    b", "a\nb", -8],
    ["a tab", "\ta\n\tb", "a\nb", -2],
    ["mixed and none", "    a\nb\n\tc", "a\nb\nc", -5],
  ])("outdents lines that start with %s", (_n, text, want, delta) => {
    const r = indentEdit(text, 0, text.length, true)!;
    expect(r.text).toBe(want);
    expect(r.end).toBe(text.length + delta);
  });

  it("a single-line Tab replaces the selection by four spaces", () => {
    expect(indentEdit("abcd", 1, 3, false)).toEqual({ text: "a    d", start: 5, end: 5 });
  });

  it.each([
    ["caret in column 2 changes nothing", 2, null],
    ["caret in column 4 removes the spaces", 4, { text: "x\nab", start: 2, end: 2 }],
    ["caret in column 6 moves back four", 6, { text: "x\nab", start: 4, end: 4 }],
  ])("single-line Shift+Tab: %s", (_n, col, want) => {
    const text = "x\n    ab";
    expect(indentEdit(text, 2 + col, 2 + col, true)).toEqual(want);
  });

  it("single-line Shift+Tab leaves a line that starts with a tab", () => {
    expect(indentEdit("\tab", 3, 3, true)).toBeNull();
  });
});

describe("formatting keys", () => {
  it.each([
    ["b", "", "****", 2, 2],
    ["i", "", "**", 1, 1],
    ["e", "", "``", 1, 1],
    ["k", "", "[](url)", 1, 1],
    ["b", "see", "**see**", 7, 7],
    ["i", "see", "*see*", 5, 5],
    ["e", "see", "`see`", 5, 5],
    ["k", "see", "[see](url)", 6, 9],
  ] as const)("%s over %j", (key, sel, inserted, start, end) => {
    const r = formatEdit(">" + sel + "<", 1, 1 + sel.length, key);
    expect(r.text).toBe(">" + inserted + "<");
    expect([r.start, r.end]).toEqual([start + 1, end + 1]);
  });
});
