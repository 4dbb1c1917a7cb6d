import { describe, expect, it } from "vitest";
import { fileCountText, fileName, folderName, folderOf, recentDirectories, recentWorkspaceEntries } from "../src/lib/welcome";
import { MASCOT } from "../src/components/WelcomeScreen";

describe("path pieces", () => {
  it.each([
    ["/home/u/notes/a.md", "a.md", "/home/u/notes"],
    ["C:\\docs\\b.md", "b.md", "C:/docs"],
    ["a.md", "a.md", "/"],
    ["/a.md", "a.md", "/"],
    ["/dir/", "/dir/", "/dir"],
  ])("%j: name %j, folder %j", (path, name, folder) => {
    expect(fileName(path)).toBe(name);
    expect(folderOf(path)).toBe(folder);
  });

  it.each([
    ["/home/u/notes", "notes"],
    ["C:/docs/", "docs"],
    ["/", "/"],
  ])("folder name of %j is %j", (f, n) => expect(folderName(f)).toBe(n));
});

describe("recent lists", () => {
  it("counts folders in the order they first occur", () => {
    const files = ["/w/one/a.md", "/w/two/x.md", "/w/one/b.md", "/w/one/c.md"];
    expect(recentDirectories(files)).toEqual([
      { path: "/w/one", name: "one", count: 3 },
      { path: "/w/two", name: "two", count: 1 },
    ]);
    expect([fileCountText(1), fileCountText(3)]).toEqual(["1 file", "3 files"]);
  });

  it("keeps at most five folders", () => {
    const files = Array.from({ length: 8 }, (_, i) => `/d${i}/f.md`);
    expect(recentDirectories(files).map((d) => d.name)).toEqual(["d0", "d1", "d2", "d3", "d4"]);
  });

  it("marks workspaces whose folder ends with the open workspace's name", () => {
    const ws = recentWorkspaceEntries(["/x/notes/.vellora", "/x/old-notes/.vellora", "/x/work/.vellora", "/.vellora"], "notes");
    expect(ws.map((w) => [w.name, w.isActive])).toEqual([
      ["notes", true],
      ["old-notes", true],
      ["work", false],
      ["/.vellora", false],
    ]);
  });
});

describe("mascot", () => {
  it("is 13 rows of 88 characters between empty lines, symmetric, with two eyes", () => {
    const lines = MASCOT.split("\n");
    expect(lines).toHaveLength(15);
    expect([lines[0], lines[14]]).toEqual(["", ""]);
    const rows = lines.slice(1, 14);
    for (const r of rows) {
      expect([...r]).toHaveLength(88);
      expect([...r].reverse().join("")).toBe(r);
      expect(r).toMatch(/^[ ▒█]+$/);
    }
    expect((MASCOT.match(/█/g) ?? []).length).toBe(4);
  });
});
