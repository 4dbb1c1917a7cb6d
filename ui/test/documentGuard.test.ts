// The documents store against a fake core and scripted answers: no question and no
// outside change loses the user's text.
import { describe, expect, it } from "vitest";
import { DocumentStore } from "../src/state/documents";
import { makeFileTab, TabsStore, type OpenFileTab } from "../src/state/tabs";

function setup(files: Record<string, string>, answers: (boolean | null)[] = []) {
  const disk = new Map(Object.entries(files));
  const writes: [string, string][] = [];
  const asked: string[] = [];
  let mtime = 1000;
  const invoke = (async (name: string, args: Record<string, unknown>) => {
    if (name === "file_snapshots")
      return (args.paths as string[]).map((path) => ({
        path,
        exists: disk.has(path),
        modifiedMs: disk.has(path) ? mtime : null,
        content: disk.get(path) ?? null,
      }));
    if (name === "save_file") {
      writes.push([args.path as string, args.content as string]);
      disk.set(args.path as string, args.content as string);
      mtime++;
      return null;
    }
    throw new Error("unexpected " + name);
  }) as never;
  const tabs = new TabsStore(
    { tabs: Object.entries(files).map(([p, text]) => makeFileTab(p, text)), active: 0 },
    { now: () => 1, onLeave: () => {}, focusEditor: () => {} },
  );
  const docs = new DocumentStore({
    invoke,
    openDialog: async () => null,
    saveDialog: async () => null,
    ask: async (text) => {
      asked.push(text);
      return answers.length ? answers.shift()! : null;
    },
    saveFolders: [],
    join: async (...p) => p.join("/"),
    tabs,
    autoSaveEnabled: () => true,
    addRecentFile: () => {},
    refreshGit: async () => {},
    focusEditor: () => {},
    now: () => 1,
  });
  const edit = (path: string, text: string) => tabs.replace(path, (t) => ({ ...t, content: text, hasUnsavedChanges: text !== t.lastSavedContent }));
  const outside = (path: string, text: string) => {
    disk.set(path, text);
    mtime++;
  };
  const tab = (path: string): OpenFileTab | undefined => tabs.find(path);
  const captions = () => tabs.get().tabs.map((t) => t.path);
  return { tabs, docs, disk, writes, asked, edit, outside, tab, captions };
}

const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

describe("closing with unsaved changes", () => {
  it("a dismissed question keeps the tab and its text and writes nothing", async () => {
    const w = setup({ "/n/a.md": "alpha" }, [null]);
    w.edit("/n/a.md", "alpha changed");
    await w.docs.closeTab(0);
    expect(w.captions()).toEqual(["/n/a.md"]);
    expect(w.tab("/n/a.md")?.content).toBe("alpha changed");
    expect(w.writes).toEqual([]);
  });

  it("Close All stops at a cancelled question; the tabs before it go as answered", async () => {
    const w = setup({ "/n/a.md": "a", "/n/b.md": "b", "/n/c.md": "c" }, [false, null]);
    for (const p of ["/n/a.md", "/n/b.md", "/n/c.md"]) w.edit(p, p + " edited");
    await w.docs.closeBulk("all", 0);
    expect(w.asked).toHaveLength(2);
    expect(w.captions()).toEqual(["/n/b.md", "/n/c.md"]);
    expect(w.tab("/n/b.md")?.content).toBe("/n/b.md edited");
    expect(w.writes).toEqual([]);
  });

  it("Yes on a file changed outside asks again, and a cancel there keeps the tab", async () => {
    const w = setup({ "/n/a.md": "alpha" }, [true, null]);
    w.edit("/n/a.md", "mine");
    w.outside("/n/a.md", "theirs");
    await w.docs.closeTab(0);
    expect(w.asked.map((q) => q.split(" has unsaved")[0].split(" was changed")[0])).toEqual(['File "a.md"', 'File "a.md"']);
    expect(w.captions()).toEqual(["/n/a.md"]);
    expect(w.disk.get("/n/a.md")).toBe("theirs");
  });
});

describe("a file changed outside under unsaved text", () => {
  it("the check asks; a dismissed question holds autosave, an explicit save asks again", async () => {
    const w = setup({ "/n/a.md": "alpha" }, [null, true]);
    const times = new Map<string, number>();
    await w.docs.checkFiles(["/n/a.md"], times, () => true);
    w.edit("/n/a.md", "mine");
    w.outside("/n/a.md", "theirs");
    await w.docs.checkFiles(["/n/a.md"], times, () => true);
    await flush();
    expect(w.asked).toHaveLength(1);
    expect(w.tab("/n/a.md")?.isChangedOnDisk).toBe(true);
    // Later checks and autosave neither ask nor write.
    await w.docs.checkFiles(["/n/a.md"], times, () => true);
    await w.docs.autoSave("/n/a.md");
    await flush();
    expect(w.asked).toHaveLength(1);
    expect(w.disk.get("/n/a.md")).toBe("theirs");
    expect(await w.docs.saveTab("/n/a.md")).toBe("/n/a.md");
    expect(w.asked).toHaveLength(2);
    expect(w.disk.get("/n/a.md")).toBe("mine");
    expect(w.tab("/n/a.md")).toMatchObject({ hasUnsavedChanges: false, isChangedOnDisk: false, lastSavedContent: "mine" });
  });

  it("keeping my text from the check's question writes it; taking the file's text shows it", async () => {
    for (const [answer, onDisk, inTab] of [
      [true, "mine", "mine"],
      [false, "theirs", "theirs"],
    ] as const) {
      const w = setup({ "/n/a.md": "alpha" }, [answer]);
      w.edit("/n/a.md", "mine");
      w.outside("/n/a.md", "theirs");
      await w.docs.checkFiles(["/n/a.md"], new Map(), () => true);
      await flush();
      expect(w.disk.get("/n/a.md")).toBe(onDisk);
      expect(w.tab("/n/a.md")).toMatchObject({ content: inTab, hasUnsavedChanges: false });
      expect(w.writes.length).toBe(answer ? 1 : 0);
    }
  });

  it("a clean tab still reloads quietly", async () => {
    const w = setup({ "/n/a.md": "alpha" });
    const times = new Map<string, number>();
    await w.docs.checkFiles(["/n/a.md"], times, () => true);
    w.outside("/n/a.md", "theirs");
    await w.docs.checkFiles(["/n/a.md"], times, () => true);
    expect(w.tab("/n/a.md")?.content).toBe("theirs");
    expect(w.asked).toEqual([]);
  });

  it("the file back as it was loaded (switched back) lets autosave go on", async () => {
    const w = setup({ "/n/a.md": "alpha" }, [null]);
    w.edit("/n/a.md", "mine");
    w.outside("/n/a.md", "theirs");
    await w.docs.checkFiles(["/n/a.md"], new Map(), () => true);
    await flush();
    w.outside("/n/a.md", "alpha");
    await w.docs.checkFiles(["/n/a.md"], new Map(), () => true);
    expect(w.tab("/n/a.md")?.isChangedOnDisk).toBe(false);
    await w.docs.autoSave("/n/a.md");
    expect(w.disk.get("/n/a.md")).toBe("mine");
    expect(w.asked).toHaveLength(1);
  });
});
