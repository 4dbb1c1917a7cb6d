import { describe, expect, it } from "vitest";
import { ROOT_GAP, ROOT_HEIGHT, ROW_HEIGHT, explorerRows, rowOffsets, scrollToShow, visibleRange, type FileEntry } from "../src/lib/explorerRows";

const file = (path: string): FileEntry => ({ name: path.split("/").pop()!, path, is_dir: false });
const dir = (path: string): FileEntry => ({ name: path.split("/").pop()!, path, is_dir: true });

const listings = {
  "/r": [dir("/r/a"), file("/r/x.md")],
  "/r/a": [file("/r/a/y.md"), file("/r/a/z.md")],
  "/s": [file("/s/q.md")],
};
const shape = (rows: ReturnType<typeof explorerRows>) =>
  rows.map((r) => (r.kind === "root" ? `root ${r.root}` : r.kind === "loading" || r.kind === "edit" ? `${r.kind}${"depth" in r ? " " + r.depth : ""}` : `${r.kind} ${r.entry.path} ${r.depth}`));

describe("explorer rows", () => {
  it.each([
    ["closed roots", { "/r": false }, null, ["root /r/", "root /s"]],
    ["an open root with a closed folder", { "/r": true }, null, ["root /r/", "dir /r/a 1", "file /r/x.md 1", "root /s"]],
    [
      "an open folder inside it",
      { "/r": true, "/r/a": true, "/s": true },
      null,
      ["root /r/", "dir /r/a 1", "file /r/a/y.md 2", "file /r/a/z.md 2", "file /r/x.md 1", "root /s", "file /s/q.md 1"],
    ],
    ["a new folder is named first", { "/r": true }, { parentDir: "/r", type: "new-folder" as const }, ["root /r/", "edit 1", "dir /r/a 1", "file /r/x.md 1", "root /s"]],
    ["a new file is named last", { "/r": true, "/r/a": true }, { parentDir: "/r/a", type: "new-file" as const }, ["root /r/", "dir /r/a 1", "file /r/a/y.md 2", "file /r/a/z.md 2", "edit 2", "file /r/x.md 1", "root /s"]],
    [
      "a rename takes the entry's place",
      { "/r": true },
      { parentDir: "/r", type: "rename" as const, originalPath: "/r/x.md", originalName: "x.md" },
      ["root /r/", "dir /r/a 1", "edit 1", "root /s"],
    ],
  ])("%s", (_, expanded, edit, want) => {
    // The root keeps its own spelling ("/r/" as a Git root comes); its listing is keyed without the slash.
    expect(shape(explorerRows({ roots: ["/r/", "/s"], listings, expanded, loading: new Set(), edit }))).toEqual(want);
  });

  it("shows a root's loading row until its listing arrives", () => {
    const rows = explorerRows({ roots: ["/t"], listings: {}, expanded: { "/t": true }, loading: new Set(["/t"]), edit: null });
    expect(shape(rows)).toEqual(["root /t", "loading"]);
  });

  it("places rows by their heights and finds the ones in view", () => {
    const entries = Array.from({ length: 1000 }, (_, i) => file(`/r/n${i}.md`));
    const rows = explorerRows({ roots: ["/r", "/s"], listings: { "/r": entries }, expanded: { "/r": true }, loading: new Set(), edit: null });
    const offsets = rowOffsets(rows);
    expect(rows.length).toBe(1002);
    expect(offsets[1]).toBe(ROOT_HEIGHT);
    expect(offsets[1002]).toBe(ROOT_HEIGHT * 2 + ROOT_GAP + 1000 * ROW_HEIGHT);
    // 300 px of view at row 500: rows 500 to 514 meet it, plus 5 either side.
    const top = ROOT_HEIGHT + 499 * ROW_HEIGHT;
    expect(visibleRange(offsets, top, 300, 5)).toEqual([495, 520]);
    expect(visibleRange(offsets, 0, 100, 0)).toEqual([0, 5]);
    expect(visibleRange(offsets, 1e9, 100, 2)).toEqual([999, 1002]);
    expect(visibleRange(rowOffsets([]), 0, 100, 2)).toEqual([0, 0]);
  });

  it("scrolls as little as shows the name field's row whole, wherever it stands", () => {
    const entries = Array.from({ length: 1500 }, (_, i) => file(`/r/n${i}.md`));
    const rows = explorerRows({ roots: ["/r"], listings: { "/r": entries }, expanded: { "/r": true }, loading: new Set(), edit: { parentDir: "/r", type: "new-file" } });
    const offsets = rowOffsets(rows);
    const last = rows.length - 1;
    expect(rows[last].kind).toBe("edit");
    const end = ROOT_HEIGHT + 1501 * ROW_HEIGHT;
    expect.soft(scrollToShow(offsets, last, 0, 400)).toBe(end - 400); // below the view: its bottom at the view's
    expect.soft(scrollToShow(offsets, 1, 5000, 400)).toBe(ROOT_HEIGHT); // above: its top at the view's
    expect.soft(scrollToShow(offsets, 10, 0, 400)).toBe(0); // in view: no move
    expect.soft(scrollToShow(offsets, last, 0, 5)).toBe(end - ROW_HEIGHT); // a view lower than the row: its top
    // with room around it: as much of the room as the list has
    expect.soft(scrollToShow(offsets, last, 0, 400, 20)).toBe(end + 20 - 400);
    expect.soft(scrollToShow(offsets, 0, 100, 400, 20)).toBe(0);
    expect.soft(scrollToShow(offsets, 5, 0, 400, 20)).toBe(0);
  });
});
