import { describe, expect, it } from "vitest";
import { chunkStarts, rechunk, type LineChunk } from "../src/lib/lineChunks";

// What the chunks must say about `value`: they cover it in order, every chunk but the last
// ends with a line feed, their lines add up to the document's, and each copy shows its
// lines with an empty one as a blank.
function check(value: string, chunks: LineChunk[]) {
  expect(chunks.length).toBeGreaterThan(0);
  const starts = chunkStarts(chunks);
  expect(chunks.reduce((n, c) => n + c.length, 0)).toBe(value.length);
  expect(chunks.reduce((n, c) => n + c.lines, 0)).toBe(value.split("\n").length);
  chunks.forEach((c, i) => {
    const text = value.slice(starts[i].offset, starts[i].offset + c.length);
    const last = i === chunks.length - 1;
    if (!last) expect(text.endsWith("\n")).toBe(true);
    const lines = (last ? text : text.slice(0, -1)).split("\n");
    expect(lines.length).toBe(c.lines);
    expect(c.shown).toBe(lines.map((l) => l || " ").join("\n"));
    expect(starts[i].line).toBe(value.slice(0, starts[i].offset).split("\n").length - 1);
  });
  expect(new Set(chunks.map((c) => c.key)).size).toBe(chunks.length);
}

const lines = (n: number, from = 1) => Array.from({ length: n }, (_, i) => `line ${from + i}`).join("\n");
const doc = lines(100);
const at = (s: string, needle: string) => s.indexOf(needle);
const splice = (s: string, pos: number, del: number, ins: string) => s.slice(0, pos) + ins + s.slice(pos + del);

describe("line chunks", () => {
  it.each([
    ["", 1],
    ["one line", 1],
    ["a\n", 1],
    ["\n\n\n", 1],
    [lines(10), 1],
    [lines(10) + "\n", 1],
  ])("cuts %j whole", (value, n) => {
    const chunks = rechunk([], null, value, 10);
    check(value, chunks);
    expect(chunks.length).toBe(n);
  });

  it("cuts a long text into chunks of the given size, a final empty line joining the last", () => {
    const c = rechunk([], null, lines(30) + "\n", 10);
    check(lines(30) + "\n", c);
    expect(c.map((x) => x.lines)).toEqual([10, 10, 11]);
  });

  // [what, edit of the 100-line document, chunks (of 10 lines) that must keep their object]
  const edits: [string, (s: string) => string, number[]][] = [
    ["a character typed in line 15", (s) => splice(s, at(s, "line 15") + 4, 0, "x"), [0, 2, 3, 4, 5, 6, 7, 8, 9]],
    ["a new line in line 15", (s) => splice(s, at(s, "line 15") + 4, 0, "\n"), [0, 2, 3, 4, 5, 6, 7, 8, 9]],
    ["line 15 deleted", (s) => splice(s, at(s, "line 15"), "line 15\n".length, ""), [0, 2, 3, 4, 5, 6, 7, 8, 9]],
    ["lines 11 to 20 deleted", (s) => splice(s, at(s, "line 11"), at(s, "line 21") - at(s, "line 11"), ""), [0, 2, 3, 4, 5, 6, 7, 8, 9]],
    ["the line feed joining lines 20 and 21 deleted", (s) => splice(s, at(s, "line 21") - 1, 1, ""), [0, 3, 4, 5, 6, 7, 8, 9]],
    ["a character at the very start", (s) => "x" + s, [1, 2, 3, 4, 5, 6, 7, 8, 9]],
    ["a character at the very end", (s) => s + "x", [0, 1, 2, 3, 4, 5, 6, 7, 8]],
    ["a line feed at the very end", (s) => s + "\n", [0, 1, 2, 3, 4, 5, 6, 7, 8]],
    ["the last line deleted", (s) => s.slice(0, at(s, "line 100") - 1), [0, 1, 2, 3, 4, 5, 6, 7, 8]],
    ["a line pasted between chunks", (s) => splice(s, at(s, "line 21"), 0, "pasted\n"), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]],
    ["60 lines pasted in line 35", (s) => splice(s, at(s, "line 35"), 0, lines(60, 1000) + "\n"), [0, 1, 2, 4, 5, 6, 7, 8, 9]],
    ["everything replaced", () => "new", []],
    ["everything deleted", () => "", []],
    ["nothing changed", (s) => s.slice(0), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]],
  ];

  it.each(edits)("%s: the chunks describe the new text and only the touched ones are new", (_, edit, kept) => {
    const before = rechunk([], null, doc, 10);
    expect(before.length).toBe(10);
    const value = edit(doc);
    const after = rechunk(before, doc, value, 10);
    check(value, after);
    const survivors = before.map((c, i) => (after.includes(c) ? i : -1)).filter((i) => i >= 0);
    expect(survivors).toEqual(kept);
  });

  it("an edit within one chunk keeps its key, so its DOM is updated in place", () => {
    const before = rechunk([], null, doc, 10);
    const value = splice(doc, at(doc, "line 15") + 4, 0, "\n\n");
    const after = rechunk(before, doc, value, 10);
    expect(after[1].key).toBe(before[1].key);
    expect(after[1].lines).toBe(12);
  });

  it("stays true to the text over a long run of random edits", () => {
    let seed = 7;
    const rnd = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const pieces = ["a", "\n", "\n\n", "bc d", "", "\n x \n", "é😀\n"];
    let value = doc;
    let chunks = rechunk([], null, value, 5);
    for (let i = 0; i < 400; i++) {
      const pos = rnd(value.length + 1);
      const next = splice(value, pos, rnd(4) === 0 ? rnd(40) : 0, pieces[rnd(pieces.length)]);
      chunks = rechunk(chunks, value, next, 5);
      value = next;
      check(value, chunks);
    }
  });
});
