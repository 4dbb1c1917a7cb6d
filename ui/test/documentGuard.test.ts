// The documents store against a fake core and scripted answers: no question and no
// outside change loses the user's text.
import { describe, expect, it } from "vitest";
import { DocumentStore } from "../src/state/documents";
import { makeFileTab, makeSpecialTab, makeUntitledTab, type OpenFileTab } from "../src/state/tabRecord";
import { TabsStore } from "../src/state/tabs";
import { TabListWriter } from "../src/state/tabStorage";
import { textHash } from "../src/lib/textHash";

// Files named in `failing` refuse every write with the given error; a file whose text is
// null is not UTF-8. `open` is the tab list to start with (default: every file, clean);
// `refreshGit` the Git refresh after a save (default: done at once).
function setup(
  files: Record<string, string | null>,
  answers: (boolean | null)[] = [],
  {
    open,
    failing = {},
    refreshGit = async () => {},
  }: { open?: OpenFileTab[]; failing?: Record<string, string>; refreshGit?: () => Promise<void> } = {},
) {
  const disk = new Map(Object.entries(files));
  const writes: [string, string][] = [];
  const asked: string[] = [];
  const messages: { text: string; title?: string; kind?: string }[] = [];
  const recent: string[] = [];
  let picked: string | string[] | null = null;
  let mtime = 1000;
  const invoke = (async (name: string, args: Record<string, unknown>) => {
    const path = args.path as string;
    if (name === "file_snapshots")
      return (args.paths as string[]).map((path) => ({
        path,
        exists: disk.has(path),
        modifiedMs: disk.has(path) ? mtime : null,
        content: disk.get(path) ?? null,
      }));
    if (name === "open_file") {
      if (!disk.has(path)) throw "No such file or directory (os error 2)";
      const text = disk.get(path);
      if (text === null) throw "stream did not contain valid UTF-8";
      return text;
    }
    if (name === "save_file") {
      if (failing[path]) throw failing[path];
      writes.push([path, args.content as string]);
      disk.set(path, args.content as string);
      mtime++;
      return null;
    }
    throw new Error("unexpected " + name);
  }) as never;
  const tabs = new TabsStore(
    { tabs: open ?? Object.entries(files).map(([p, text]) => makeFileTab(p, text ?? "")), active: 0 },
    { now: () => 1, onLeave: () => {}, focusEditor: () => {} },
  );
  let shows = 0;
  tabs.onShow(() => shows++);
  const docs = new DocumentStore({
    invoke,
    openDialog: async () => picked,
    saveDialog: async () => picked as string | null,
    ask: async (text) => {
      asked.push(text);
      return answers.length ? answers.shift()! : null;
    },
    message: async (text, o) => void messages.push({ text, title: o.title, kind: o.kind }),
    saveFolders: [],
    join: async (...p) => p.join("/"),
    tabs,
    autoSaveEnabled: () => true,
    addRecentFile: (p) => void recent.push(p),
    refreshGit,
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
  return {
    tabs, docs, disk, writes, asked, messages, recent, edit, outside, tab, captions,
    pick: (p: string | string[] | null) => (picked = p),
    shows: () => shows,
    fail: (path: string, why: string | null) => (why ? (failing[path] = why) : delete failing[path]),
  };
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

  it("Yes saves and closes the tab though Git never answers", async () => {
    const w = setup({ "/n/a.md": "alpha", "/n/b.md": "beta" }, [true], { refreshGit: () => new Promise(() => {}) });
    w.edit("/n/a.md", "alpha saved");
    await w.docs.closeTab(0);
    expect(w.writes).toEqual([["/n/a.md", "alpha saved"]]);
    expect(w.captions()).toEqual(["/n/b.md"]);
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

describe("line ends", () => {
  const welcome = [makeSpecialTab("welcome")];

  // What the disk holds, how the tab holds it, what the text area gives back after an edit
  // (always line feeds), and what the save writes.
  it.each([
    ["CRLF throughout keeps CRLF", "# A\r\none\r\n", "# A\none\n", "# A\none\ntwo\n", "# A\r\none\r\ntwo\r\n"],
    ["line feeds stay line feeds", "# A\none\n", "# A\none\n", "# A\none\ntwo\n", "# A\none\ntwo\n"],
    ["mixed ends are written as held", "# A\r\none\n", "# A\r\none\n", "# A\none\ntwo\n", "# A\none\ntwo\n"],
    ["a lone carriage return is no CRLF file", "# A\rone", "# A\rone", "# A\none two", "# A\none two"],
    ["no line break is no CRLF file", "# A", "# A", "# A\ntwo", "# A\ntwo"],
  ])("%s", async (_n, onDisk, held, edited, written) => {
    const w = setup({ "/n/a.md": onDisk }, [], { open: welcome });
    await w.docs.openPaths("/n/a.md");
    expect(w.tab("/n/a.md")).toMatchObject({ content: held, lastSavedContent: held, hasUnsavedChanges: false });
    w.edit("/n/a.md", edited);
    expect(await w.docs.saveTab("/n/a.md")).toBe("/n/a.md");
    expect(w.writes).toEqual([["/n/a.md", written]]);
    expect(w.tab("/n/a.md")).toMatchObject({ lastSavedContent: edited, hasUnsavedChanges: false });
  });

  it("a CRLF note never looks changed on disk after its own save", async () => {
    const w = setup({ "/n/a.md": "a\r\nb\r\n" }, [], { open: welcome });
    await w.docs.openPaths("/n/a.md");
    const times = new Map<string, number>();
    await w.docs.checkFiles(["/n/a.md"], times, () => true);
    w.edit("/n/a.md", "a\nb\nc\n");
    await w.docs.saveTab("/n/a.md");
    const shows = w.shows();
    // The poll after the save (a new time, the file in CRLF): no reload of the clean tab.
    await w.docs.checkFiles(["/n/a.md"], times, () => true);
    expect(w.shows()).toBe(shows);
    // Typing on, then the poll and the save guard: no question about a change on disk.
    w.edit("/n/a.md", "a\nb\nc\nd\n");
    await w.docs.checkFiles(["/n/a.md"], times, () => true);
    await flush();
    await w.docs.autoSave("/n/a.md");
    expect(w.asked).toEqual([]);
    expect(w.disk.get("/n/a.md")).toBe("a\r\nb\r\nc\r\nd\r\n");
  });

  it("a tab restored from page storage takes its line ends from the file again", async () => {
    const w = setup(
      { "/n/a.md": "a\r\nb\r\n", "/n/old.md": "x\r\ny\r\n" },
      [],
      // a.md as this version stores it; old.md as one that kept the file's CRLF in the tab.
      { open: [makeFileTab("/n/a.md", "a\nb\n"), makeFileTab("/n/old.md", "x\r\ny\r\n")] },
    );
    await w.docs.checkFiles(["/n/a.md", "/n/old.md"], new Map(), () => true);
    expect(w.tab("/n/old.md")).toMatchObject({ content: "x\ny\n", lastSavedContent: "x\ny\n" });
    w.edit("/n/a.md", "a\nb\nc\n");
    w.edit("/n/old.md", "x\ny\nz\n");
    await w.docs.saveTab("/n/a.md");
    await w.docs.saveTab("/n/old.md");
    expect(w.asked).toEqual([]);
    expect(w.writes).toEqual([
      ["/n/a.md", "a\r\nb\r\nc\r\n"],
      ["/n/old.md", "x\r\ny\r\nz\r\n"],
    ]);
  });

  it("a reload from disk, or the file's text taken at the question, takes the file's line ends too", async () => {
    const w = setup({ "/n/a.md": "a\nb\n" }, [false]);
    const times = new Map<string, number>();
    await w.docs.checkFiles(["/n/a.md"], times, () => true);
    w.outside("/n/a.md", "new\r\ntext\r\n");
    await w.docs.checkFiles(["/n/a.md"], times, () => true);
    expect(w.tab("/n/a.md")).toMatchObject({ content: "new\ntext\n", hasUnsavedChanges: false });
    w.edit("/n/a.md", "new\ntext\nmine\n");
    w.outside("/n/a.md", "theirs\nin LF\n");
    await w.docs.checkFiles(["/n/a.md"], times, () => true);
    await flush();
    expect(w.tab("/n/a.md")).toMatchObject({ content: "theirs\nin LF\n", hasUnsavedChanges: false });
    w.edit("/n/a.md", "theirs\nin LF\nmore\n");
    await w.docs.saveTab("/n/a.md");
    expect(w.disk.get("/n/a.md")).toBe("theirs\nin LF\nmore\n");
  });

  it("adds nothing to the stored tab records", async () => {
    const w = setup({ "/n/crlf.md": "a\r\nb\r\n", "/n/lf.md": "a\nb\n" }, [], { open: welcome });
    await w.docs.openPaths("/n/crlf.md");
    await w.docs.openPaths("/n/lf.md");
    const [, crlf, lf] = JSON.parse(new TabListWriter().write(w.tabs.get().tabs));
    expect(Object.keys(crlf)).toEqual(Object.keys(lf));
    // a clean tab's text is its file's: not stored
    expect(crlf).not.toHaveProperty("content");
    w.edit("/n/crlf.md", "a\nb\nc\n");
    w.edit("/n/lf.md", "a\nb\nc\n");
    const [, crlfEdited, lfEdited] = JSON.parse(new TabListWriter().write(w.tabs.get().tabs));
    expect(Object.keys(crlfEdited)).toEqual(Object.keys(lfEdited));
    expect(crlfEdited).toMatchObject({ content: "a\nb\nc\n", savedHash: textHash("a\nb\n") });
  });
});

describe("failures the user is told", () => {
  const GONE = "No such file or directory (os error 2)";
  const saveFailed = (path: string | null, why = GONE) => ({
    text: "Failed to save file: " + (path ? path + "\n" : "") + why,
    title: "Save File",
    kind: "error",
  });

  type SaveCase = [string, (w: ReturnType<typeof setup>) => Promise<unknown>, string | null];
  it.each<SaveCase>([
    ["the save key or the palette", (w) => (w.docs.saveActive(), flush()), "/gone/a.md"],
    ["Yes to the close question", (w) => w.docs.closeTab(0), "/gone/a.md"],
    ["the first save of an untitled document", (w) => (w.pick("/gone/new.md"), w.docs.saveTab("untitled-1")), "/gone/new.md"],
  ])("a failed save asked for by %s is told; the tab keeps its text and its mark", async (_n, save, target) => {
    const untitled = target === "/gone/new.md";
    const start = untitled ? { ...makeUntitledTab(1), content: "new", hasUnsavedChanges: true } : makeFileTab("/gone/a.md", "A");
    const w = setup({}, [true], { open: [start], failing: { [target!]: GONE } });
    if (!untitled) w.edit("/gone/a.md", "A2");
    await save(w);
    expect(w.messages).toEqual([saveFailed(target)]);
    expect(w.tabs.get().tabs[0]).toMatchObject({ id: start.id, content: untitled ? "new" : "A2", hasUnsavedChanges: true });
  });

  it("a save dialog that fails is told with its error", async () => {
    const w = setup({}, [], { open: [{ ...makeUntitledTab(1), content: "new", hasUnsavedChanges: true }] });
    (w.docs as unknown as { deps: { saveDialog: () => Promise<never> } }).deps.saveDialog = async () => {
      throw "dialog refused";
    };
    await w.docs.saveTab("untitled-1");
    expect(w.messages).toEqual([saveFailed(null, "dialog refused")]);
  });

  it("autosave tells a tab's first failure once, and again only after a save of it worked", async () => {
    const w = setup({ "/n/a.md": "A", "/n/b.md": "B" }, [], { failing: { "/n/a.md": "Operation not permitted (os error 1)", "/n/b.md": GONE } });
    w.edit("/n/a.md", "A2");
    w.edit("/n/b.md", "B2");
    for (let i = 0; i < 3; i++) {
      await w.docs.autoSave("/n/a.md");
      await w.docs.autoSave("/n/b.md");
    }
    expect(w.messages).toEqual([saveFailed("/n/a.md", "Operation not permitted (os error 1)"), saveFailed("/n/b.md")]);
    // An explicit save is always told.
    await w.docs.saveTab("/n/a.md");
    expect(w.messages).toHaveLength(3);
    w.fail("/n/a.md", null);
    await w.docs.autoSave("/n/a.md");
    expect(w.disk.get("/n/a.md")).toBe("A2");
    w.fail("/n/a.md", GONE);
    w.edit("/n/a.md", "A3");
    await w.docs.autoSave("/n/a.md");
    await w.docs.autoSave("/n/a.md");
    expect(w.messages.slice(3)).toEqual([saveFailed("/n/a.md")]);
  });
});

describe("opens the user is told about", () => {
  const openFailed = (path: string | null, why: string) => ({
    text: "Failed to open files: " + (path ? path + "\n" : "") + why,
    title: "Open File",
    kind: "error",
  });
  const welcome = () => [makeSpecialTab("welcome")];

  it("a file that cannot be read is named with the reason", async () => {
    const w = setup({ "/n/latin1.md": null }, [], { open: welcome() });
    await w.docs.openPaths("/n/latin1.md");
    await w.docs.openPaths("/n/gone.md", 4);
    expect(w.messages).toEqual([
      openFailed("/n/latin1.md", "stream did not contain valid UTF-8"),
      openFailed("/n/gone.md", "No such file or directory (os error 2)"),
    ]);
    expect(w.captions()).toEqual([null]);
  });

  it("of three picked files one unreadable opens none and names it; the one read before is recent", async () => {
    const w = setup({ "/n/a.md": "A", "/n/bad.md": null, "/n/c.md": "C" }, [], { open: welcome() });
    w.pick(["/n/a.md", "/n/bad.md", "/n/c.md"]);
    await w.docs.openPaths();
    expect(w.messages).toEqual([openFailed("/n/bad.md", "stream did not contain valid UTF-8")]);
    expect(w.captions()).toEqual([null]);
    expect(w.recent).toEqual(["/n/a.md"]);
  });

  it("an open dialog that fails is told; a cancelled one is not", async () => {
    const w = setup({}, [], { open: welcome() });
    await w.docs.openPaths();
    (w.docs as unknown as { deps: { openDialog: () => Promise<never> } }).deps.openDialog = async () => {
      throw "no portal";
    };
    await w.docs.openPaths();
    await w.docs.openInDirectory("/n");
    expect(w.messages).toEqual([
      openFailed(null, "no portal"),
      { text: "Failed to open file in directory: no portal", title: "Open File", kind: "error" },
    ]);
  });

  it("the file restored at start-up stays silent", async () => {
    const w = setup({}, [], { open: welcome() });
    let missing = 0;
    await w.docs.openLegacy("/n/gone.md", () => missing++);
    expect([missing, w.messages]).toEqual([1, []]);
  });
});

describe("unsaved text page storage refused", () => {
  const NOT_KEPT = "Vellora - Unsaved Changes Not Kept";
  const two = () => {
    const w = setup({ "/n/a.md": "a", "/n/b.md": "b" });
    w.edit("/n/a.md", "a mine");
    w.edit("/n/b.md", "b mine");
    return w;
  };

  it("is told once, naming the notes, and again only when another note is refused", () => {
    const w = two();
    const [a, b] = w.tabs.get().tabs;
    w.docs.storageRefused([a]);
    w.docs.storageRefused([a]);
    w.docs.storageRefused([a, b]);
    w.docs.storageRefused([]);
    w.docs.storageRefused([b]);
    expect(w.messages).toEqual([
      { text: 'Page storage is full: the unsaved changes of "a.md" cannot be kept for the next start. Save them; closing the window asks about them first.', title: NOT_KEPT, kind: "warning" },
      { text: 'Page storage is full: the unsaved changes of "a.md", "b.md" cannot be kept for the next start. Save them; closing the window asks about them first.', title: NOT_KEPT, kind: "warning" },
      { text: 'Page storage is full: the unsaved changes of "b.md" cannot be kept for the next start. Save them; closing the window asks about them first.', title: NOT_KEPT, kind: "warning" },
    ]);
  });

  const FULL = "No space left on device (os error 28)";
  it.each([
    ["dismissed: the window stays, nothing written", [null], {}, false, [], ["a mine", "b mine"]],
    ["Yes saves, No drops: the window may close", [true, false], {}, true, [["/n/a.md", "a mine"]], ["a mine", "b"]],
    ["a save that fails keeps the window", [true], { "/n/a.md": FULL }, false, [], ["a mine", "b mine"]],
  ] as const)("the close question for each refused tab: %s", async (_n, answers, failing, closes, writes, texts) => {
    const w = setup({ "/n/a.md": "a", "/n/b.md": "b" }, [...answers], { failing: { ...failing } });
    w.edit("/n/a.md", "a mine");
    w.edit("/n/b.md", "b mine");
    w.docs.storageRefused(w.tabs.get().tabs);
    expect(await w.docs.settleRefused()).toBe(closes);
    const questions = ['File "a.md" has unsaved changes. Save before closing?', 'File "b.md" has unsaved changes. Save before closing?'];
    expect(w.asked).toEqual(questions.slice(0, answers.length));
    expect(w.writes).toEqual(writes);
    expect(w.tabs.get().tabs.map((t) => t.content)).toEqual(texts);
  });
});
