import { describe, expect, it } from "vitest";
import { findMatches } from "../src/lib/find";
import { matchCountText, nextMatchIndex, prevMatchIndex, resetMatchIndex } from "../src/lib/findNav";

describe("find matching", () => {
  it.each([
    ["foo FOO fOo", "Foo", [0, 4, 8]],
    ["aaaa", "aa", [0, 1, 2]],
    ["abc", "", []],
    ["abc", "x", []],
    ["", "a", []],
    ["line1\nLINE2", "line", [0, 6]],
  ])("%j for %j", (text, term, offsets) => {
    expect(findMatches(text, term)).toEqual(offsets);
  });
});

describe("moving between matches", () => {
  it.each([
    // index, count, next, previous
    [0, 3, 1, 2],
    [2, 3, 0, 1],
    [0, 1, 0, 0],
    [-1, 0, -1, -1],
  ])("from %i of %i", (index, count, next, prev) => {
    expect(nextMatchIndex(index, count)).toBe(next);
    expect(prevMatchIndex(index, count)).toBe(prev);
  });

  it("restarts at the first match, or none", () => {
    expect(resetMatchIndex(4)).toBe(0);
    expect(resetMatchIndex(0)).toBe(-1);
  });

  it.each([
    [0, "0 matches"],
    [1, "1 match"],
    [2, "2 matches"],
  ])("count %i reads %j", (n, text) => expect(matchCountText(n)).toBe(text));
});
