import { describe, expect, it } from "vitest";
import { UndoHistory } from "../src/lib/history";

describe("undo history", () => {
  it("groups typing: a pause snapshot holds the typed text, undo and redo walk it", () => {
    const h = new UndoHistory("", 0);
    h.typed("a", 2000); // after a pause: snapshot "a"
    h.typed("ab", 2100);
    h.typed("abc", 2200); // within the pause: no snapshot
    expect(h.undoList).toEqual(["", "a"]);
    expect(h.undo("abc")).toBe("a");
    expect(h.undo("a")).toBe("");
    expect(h.undo("")).toBeNull();
    expect(h.redo()).toBe("a");
    expect(h.redo()).toBe("abc");
    expect(h.redo()).toBeNull();
  });

  it.each([
    ["a space at the end", "x ", true],
    ["a line feed at the end", "x\n", true],
    ["a plain letter", "xy", false],
    ["11 characters more", "x" + "1".repeat(11), true],
    ["10 characters more", "x" + "1".repeat(10), false],
  ])("snapshot rule: %s", (_name, text, pushed) => {
    const h = new UndoHistory("x", 0);
    h.typed(text, 100);
    expect(h.undoList.length === 2).toBe(pushed);
  });

  it("looks at the end of the document, not the caret: typing mid-text before a final line feed snapshots every time", () => {
    const h = new UndoHistory("ab\n", 0);
    h.typed("aXb\n", 10);
    h.typed("aXYb\n", 20);
    expect(h.undoList).toEqual(["ab\n", "aXb\n", "aXYb\n"]);
  });

  it("keeps at most 100 entries, dropping the oldest", () => {
    const h = new UndoHistory("t0", 0);
    for (let i = 1; i <= 100; i++) h.push("t" + i);
    expect(h.undoList.length).toBe(100);
    expect(h.undoList[0]).toBe("t1");
    expect(h.last).toBe("t100");
  });

  it("a push equal to the last entry does nothing; a new push empties redo", () => {
    const h = new UndoHistory("a", 0);
    h.push("b");
    h.push("b");
    expect(h.undoList).toEqual(["a", "b"]);
    h.undo("b");
    expect(h.redoList).toEqual(["b"]);
    h.push("c");
    expect(h.redoList).toEqual([]);
  });

  it("reset starts a fresh history from the outside text", () => {
    const h = new UndoHistory("a", 0);
    h.push("b");
    h.undo("b");
    h.reset("other document");
    expect(h.undo("other document")).toBeNull();
    expect(h.redo()).toBeNull();
  });

  // Snapshots kept as changes must give back exactly what whole copies would: random
  // edits anywhere (at the ends, repeats of one character, a whole replacement), pushes
  // past the limit, undo and redo interleaved, against a list of whole texts.
  it("gives back the same texts as whole copies would, through random edits, undo and redo", () => {
    let seed = 7;
    const rand = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2147483648) % n);
    const model = { undo: ["aaa\nbbb\n"], redo: [] as string[] };
    const modelPush = (t: string, keep = false) => {
      if (t === model.undo[model.undo.length - 1]) return;
      model.undo.push(t);
      if (model.undo.length > 100) model.undo.shift();
      if (!keep) model.redo = [];
    };
    const h = new UndoHistory(model.undo[0], 0);
    let current = model.undo[0];
    for (let step = 0; step < 600; step++) {
      const op = rand(10);
      if (op < 6) {
        const at = rand(current.length + 1);
        const del = Math.min(rand(4), current.length - at);
        const ins = ["", "a", "aa", "\n", "xyz", "a\na"][rand(6)];
        current = op === 0 && step % 50 === 0 ? "replaced " + step : current.slice(0, at) + ins + current.slice(at + del);
        modelPush(current);
        h.push(current);
      } else if (op < 8) {
        const last = model.undo[model.undo.length - 1];
        let want: string | null = null;
        if (current !== last) {
          model.redo.push(current);
          want = last;
        } else if (model.undo.length > 1) {
          model.redo.push(model.undo.pop()!);
          want = model.undo[model.undo.length - 1];
        }
        expect(h.undo(current)).toBe(want);
        if (want !== null) current = want;
      } else {
        const want = model.redo.pop() ?? null;
        if (want !== null) modelPush(want, true);
        expect(h.redo()).toBe(want);
        if (want !== null) current = want;
      }
      expect(h.last).toBe(model.undo[model.undo.length - 1]);
    }
    expect(h.undoList).toEqual(model.undo);
    expect(h.redoList).toEqual(model.redo);
  });
});

