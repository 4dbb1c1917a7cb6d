// The explorer's store: listings read once unless forced, the shown document revealed
// folder by folder, and the file actions with their errors kept for the view.
import { describe, expect, it } from "vitest";
import { ExplorerStore } from "../src/state/explorer";

// A core of folders in memory; every call is recorded.
function fakeCore(tree: Record<string, string[]>, fail: Record<string, string> = {}) {
  const calls: string[] = [];
  const invoke = (async (name: string, args: Record<string, unknown>) => {
    calls.push(`${name} ${JSON.stringify(args)}`);
    if (fail[name]) throw new Error(fail[name]);
    if (name === "read_dir") {
      const dir = args.path as string;
      return (tree[dir] ?? []).map((n) => ({ name: n.replace(/\/$/, ""), path: `${dir}/${n.replace(/\/$/, "")}`, is_dir: n.endsWith("/") }));
    }
    return "ok";
  }) as never;
  return { calls, invoke };
}

function store(core: ReturnType<typeof fakeCore>, answer = true) {
  const told: string[] = [];
  const s = new ExplorerStore({
    invoke: core.invoke,
    confirm: async (text) => (told.push(text), answer),
    onFileCreated: (p) => told.push(`created ${p}`),
    onFileDeleted: (p) => told.push(`deleted ${p}`),
    onFileRenamed: (a, b) => told.push(`renamed ${a} ${b}`),
  });
  return { s, told };
}

describe("explorer store", () => {
  it("reads a folder once unless forced, and reveals the shown document folder by folder", async () => {
    const core = fakeCore({ "/n": ["a/", "x.md"], "/n/a": ["b/"], "/n/a/b": ["deep.md"] });
    const { s } = store(core);
    await s.list("/n", false);
    await s.list("/n/", false);
    expect(core.calls.filter((c) => c.startsWith("read_dir"))).toHaveLength(1);
    await s.reveal("/n/a/b/deep.md", ["/n"]);
    expect(Object.keys(s.get().expanded).sort()).toEqual(["/n", "/n/a", "/n/a/b"]);
    expect(s.get().listings["/n/a/b"].map((e) => e.name)).toEqual(["deep.md"]);
    await s.list("/n", true);
    expect(core.calls.filter((c) => c === 'read_dir {"path":"/n"}')).toHaveLength(2);
    await s.reveal("/elsewhere/z.md", ["/n"]);  // outside every root: nothing
    expect(core.calls).toHaveLength(4);
  });

  it("creates, renames and deletes through the core and tells the page", async () => {
    const core = fakeCore({ "/n": [] });
    const { s, told } = store(core);
    expect(await s.commit({ parentDir: "/n", type: "new-file" }, "note")).toBe(true);
    expect(await s.commit({ parentDir: "/n", type: "new-folder" }, "sub")).toBe(true);
    expect(await s.commit({ parentDir: "/n", type: "rename", originalPath: "/n/note.md" }, "other.md")).toBe(true);
    await s.remove("/n/other.md", false);
    expect(core.calls.filter((c) => !c.startsWith("read_dir"))).toEqual([
      'create_file {"path":"/n/note.md"}',
      'create_directory {"path":"/n/sub"}',
      'rename_path {"oldPath":"/n/note.md","newPath":"/n/other.md"}',
      'delete_path {"path":"/n/other.md"}',
    ]);
    expect(told).toEqual([
      "created /n/note.md",
      "renamed /n/note.md /n/other.md",
      'Delete file "other.md"? This cannot be undone.',
      "deleted /n/other.md",
    ]);
  });

  it("keeps a failure for the view and does nothing when the question is declined", async () => {
    const core = fakeCore({ "/n": [] }, { create_file: "File exists (os error 17)", read_dir: "Permission denied (os error 13)" });
    const { s, told } = store(core, false);
    expect(await s.commit({ parentDir: "/n", type: "new-file" }, "a.md")).toBe(false);
    expect(s.get().actionError).toBe("File exists (os error 17)");
    s.clearActionError();
    expect(s.get().actionError).toBeNull();
    await s.list("/n", false);
    expect(s.get().loadError).toBe("Permission denied (os error 13)");
    expect(s.get().loading.size).toBe(0);
    await s.remove("/n/a.md", false);
    expect(core.calls.some((c) => c.startsWith("delete_path"))).toBe(false);
    expect(told).toEqual(['Delete file "a.md"? This cannot be undone.']);
  });
});
