import { describe, expect, it, vi } from "vitest";
import type { Invoke } from "../src/platform";
import { DocumentStore, type DocumentDeps } from "../src/state/documents";
import { DocumentView } from "../src/state/documentView";
import { SettingsStore } from "../src/state/settings";
import { defaultSettings, KEYS } from "../src/state/storage";
import { reconcileSnapshots } from "../src/state/reconcile";
import { restoredSession } from "../src/state/session";
import { makeFileTab, makeSpecialTab, makeUntitledTab, type OpenFileTab } from "../src/state/tabRecord";
import { mergeOpened, TabsStore, type TabsState } from "../src/state/tabs";
import { initialTabs, storedTab } from "../src/state/tabStorage";
import { WorkspaceStore } from "../src/state/workspaces";
import { memoryStorage } from "./memoryStorage";
import { pendingCore } from "./pendingCore";

const ids = (s: TabsState) => s.tabs.map((t) => t.id);


// A core made of files in memory: open_file reads them, save_file writes them.
function fakeCore(files: Record<string, string> = {}) {
  const disk = new Map(Object.entries(files));
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const invoke = (async (name: string, args: Record<string, unknown>) => {
    calls.push({ name, args });
    if (name === "open_file") {
      const text = disk.get(args.path as string);
      if (text === undefined) throw new Error("No such file or directory (os error 2)");
      return text;
    }
    if (name === "save_file") {
      if ((args.path as string).startsWith("/readonly/")) throw new Error("Permission denied (os error 13)");
      disk.set(args.path as string, args.content as string);
      return "File saved successfully";
    }
    if (name === "load_workspace") {
      const text = disk.get(args.path as string);
      if (text === undefined) throw new Error("No such file or directory (os error 2)");
      return text;
    }
    if (name === "save_workspace") {
      disk.set(args.path as string, args.data as string);
      return "ok";
    }
    throw new Error("unexpected " + name);
  }) as Invoke;
  return { invoke, disk, calls, names: () => calls.map((c) => c.name) };
}

// The page's stores over a fake core and scripted dialogs.
function page(tabs: OpenFileTab[], active = 0, files: Record<string, string> = {}) {
  const core = fakeCore(files);
  const answers: boolean[] = [];
  const asked: string[] = [];
  let savePick: string | null = null;
  let openPick: string | string[] | null = null;
  const settings = new SettingsStore(defaultSettings(), memoryStorage());
  // Every message dialog, of the documents and the workspaces alike.
  const messages: string[] = [];
  let documents: DocumentStore;
  const store = new TabsStore(
    { tabs, active },
    { now: () => 7, onLeave: (t) => documents.saveOnLeave(t), focusEditor: () => {} },
  );
  const deps: DocumentDeps = {
    invoke: core.invoke,
    openDialog: async () => openPick,
    saveDialog: async () => savePick,
    ask: async (text) => {
      asked.push(text);
      return answers.shift() ?? false;
    },
    message: async (text) => void messages.push(text),
    saveFolders: [async () => "/home/u/Documents"],
    join: async (...p) => p.join("/"),
    tabs: store,
    autoSaveEnabled: () => settings.get().autoSaveEnabled,
    addRecentFile: settings.addRecentFile,
    refreshGit: async () => {},
    focusEditor: () => {},
    now: () => 7,
  };
  documents = new DocumentStore(deps);
  const workspaces = new WorkspaceStore({
    invoke: core.invoke,
    openDialog: async () => openPick,
    message: async (text) => void messages.push(text),
    tabs: store,
    settleAll: documents.settleAll,
    settings: settings.get,
    updateSettings: settings.update,
    addRecentWorkspace: settings.addRecentWorkspace,
    sidebarTab: () => null,
  });
  return {
    core,
    tabs: store,
    documents,
    workspaces,
    settings,
    asked,
    messages,
    answer: (...a: boolean[]) => answers.push(...a),
    pickSave: (p: string | null) => (savePick = p),
    pickOpen: (p: string | string[] | null) => (openPick = p),
  };
}

const dirty = (path: string | null, text: string, saved = ""): OpenFileTab => ({
  ...(path ? makeFileTab(path, saved) : makeUntitledTab(1)),
  content: text,
  hasUnsavedChanges: true,
});

describe("first tab list", () => {
  it.each([
    ["nothing stored, welcome on", {}, ["welcome"], 0, null],
    ["nothing stored, welcome off", { [KEYS.showWelcome]: "false" }, ["untitled-5"], 0, null],
    ["only the legacy file", { [KEYS.showWelcome]: "false", [KEYS.currentFile]: "/a.md" }, ["welcome"], 0, "/a.md"],
    [
      "stored tabs get the welcome tab appended and shown",
      { [KEYS.openFiles]: JSON.stringify([makeFileTab("/a.md", "A")].map(storedTab)), [KEYS.activeFileIndex]: "0" },
      ["/a.md", "welcome"],
      1,
      null,
    ],
    [
      "an active index past the list falls back to the first",
      { [KEYS.openFiles]: JSON.stringify([makeFileTab("/a.md", "A")].map(storedTab)), [KEYS.activeFileIndex]: "4", [KEYS.showWelcome]: "false" },
      ["/a.md"],
      0,
      null,
    ],
    [
      "stored tabs keep the legacy file unopened",
      { [KEYS.openFiles]: JSON.stringify([makeSpecialTab("welcome")].map(storedTab)), [KEYS.currentFile]: "/old.md" },
      ["welcome"],
      0,
      null,
    ],
  ])("%s", (_n, stored, want, active, legacy) => {
    const r = initialTabs(memoryStorage(stored as Record<string, string>), 5);
    expect(ids(r.state)).toEqual(want);
    expect(r.state.active).toBe(active);
    expect(r.legacyPath).toBe(legacy);
  });
});

describe("merging opened files", () => {
  const a = makeFileTab("/a.md", "A");
  const b = makeFileTab("/b.md", "B");
  const editedA = { ...a, content: "A edited", hasUnsavedChanges: true };
  it.each([
    ["a new file goes last and becomes active", [a], ["/b.md"], [b], ["/a.md", "/b.md"], 1],
    ["a file already open is switched to", [a, b], ["/a.md"], [], ["/a.md", "/b.md"], 0],
    ["several files: the last one is active", [a], ["/b.md", "/a.md"], [b], ["/a.md", "/b.md"], 0],
    ["a tab closed while reading is not brought back empty", [], ["/a.md"], [], [], -1],
  ])("%s", (_n, list, paths, read, want, active) => {
    const r = mergeOpened(list, paths, read);
    expect(r.tabs.map((t) => t.id)).toEqual(want);
    expect(r.active).toBe(active);
  });

  it("keeps edits made while the files were read", () => {
    const r = mergeOpened([editedA], ["/a.md", "/b.md"], [{ ...a }, b]);
    expect(r.tabs[0].content).toBe("A edited");
  });
});

describe("outside changes", () => {
  const snap = (path: string, modifiedMs: number | null, content: string | null, exists = true) => ({ path, exists, modifiedMs, content });
  const clean = makeFileTab("/a.md", "old");
  const edited = { ...clean, content: "mine", hasUnsavedChanges: true };
  const missing = { ...clean, isMissingOnDisk: true };
  it.each([
    ["first sighting of other text reloads a clean tab", clean, undefined, snap("/a.md", 5, "new"), "new", false, true],
    ["first sighting of the same text only records the time", clean, undefined, snap("/a.md", 5, "old"), "old", false, false],
    ["a newer clean file reloads", clean, 1, snap("/a.md", 5, "new"), "new", false, true],
    ["same time: no reload", clean, 5, snap("/a.md", 5, "new"), "old", false, false],
    ["unsaved changes are never replaced", edited, 1, snap("/a.md", 5, "new"), "mine", false, false],
    ["a gone file is marked missing, its text stays", clean, 1, snap("/a.md", null, null, false), "old", true, true],
    ["a file that is back clears the mark", missing, 5, snap("/a.md", 5, "old"), "old", false, true],
  ])("%s", (_n, tab, prev, s, text, isMissing, changed) => {
    const times = new Map<string, number>();
    if (prev !== undefined) times.set("/a.md", prev);
    const r = reconcileSnapshots([tab], 0, [s], times);
    expect(r.tabs[0].content).toBe(text);
    expect(!!r.tabs[0].isMissingOnDisk).toBe(isMissing);
    expect(r.changed).toBe(changed);
    expect(r.activeReloaded).toBe(changed && text !== tab.content);
    if (s.exists) expect(times.get("/a.md")).toBe(5);
  });
});

describe("tab store", () => {
  const a = makeFileTab("/a.md", "A");
  const b = makeFileTab("/b.md", "B");
  const c = makeFileTab("/c.md", "C");

  it("reorder keeps the active tab active wherever it went", () => {
    const p = page([a, b, c], 0);
    p.tabs.reorder([b, c, a]);
    expect(ids(p.tabs.get())).toEqual(["/b.md", "/c.md", "/a.md"]);
    expect(p.tabs.get().active).toBe(2);
  });

  it("shows the views the new tab on switch, and not on an edit", () => {
    const p = page([a, b], 0);
    const shown = vi.fn();
    p.tabs.onShow(shown);
    p.tabs.editActive("A2");
    expect(shown).not.toHaveBeenCalled();
    p.tabs.switchTo(1);
    expect(shown).toHaveBeenCalledWith(b);
  });

  it("saves the tab left when autosave is on", async () => {
    const p = page([dirty("/a.md", "A2", "A"), b], 0, { "/a.md": "A", "/b.md": "B" });
    p.tabs.switchTo(1);
    await vi.waitFor(() => expect(p.core.disk.get("/a.md")).toBe("A2"));
    p.settings.update({ autoSaveEnabled: false });
    p.tabs.editActive("B2");
    p.tabs.switchTo(0);
    await Promise.resolve();
    expect(p.core.disk.get("/b.md")).toBe("B");
  });

  it("opens a special tab once", () => {
    const p = page([a], 0);
    p.tabs.openSpecial("settings");
    p.tabs.switchTo(0);
    p.tabs.openSpecial("settings");
    expect(ids(p.tabs.get())).toEqual(["/a.md", "settings"]);
    expect(p.tabs.get().active).toBe(1);
  });

  it("a deleted file closes its tabs; a renamed one moves them; the last gone leaves welcome", () => {
    const p = page([a, b], 1);
    p.tabs.fileRenamed("/b.md", "/d.md");
    expect(ids(p.tabs.get())).toEqual(["/a.md", "/d.md"]);
    p.tabs.fileDeleted("/a.md");
    expect(ids(p.tabs.get())).toEqual(["/d.md"]);
    p.tabs.fileDeleted("/d.md");
    expect(ids(p.tabs.get())).toEqual(["welcome"]);
  });
});

describe("documents", () => {
  it("opening a file already open switches to it without reading it again", async () => {
    const p = page([makeFileTab("/a.md", "A"), makeFileTab("/b.md", "B")], 1, { "/a.md": "A on disk" });
    await p.documents.openPaths("/a.md");
    expect(p.core.names()).toEqual([]);
    expect(p.tabs.get().active).toBe(0);
    expect(p.tabs.get().tabs[0].content).toBe("A");
  });

  it("opens the files picked in the dialog, with the line given", async () => {
    const p = page([makeSpecialTab("welcome")], 0, { "/a.md": "one\ntwo\nthree" });
    await p.documents.openPaths("/a.md", 3);
    expect(ids(p.tabs.get())).toEqual(["welcome", "/a.md"]);
    expect(p.tabs.activeTab()!.activeLine).toBe(2);
    expect(p.settings.get().recentFiles).toEqual(["/a.md"]);
    p.pickOpen(null);
    await p.documents.openPaths();
    expect(ids(p.tabs.get())).toEqual(["welcome", "/a.md"]);
  });

  it("a file that cannot be read opens nothing", async () => {
    const p = page([makeSpecialTab("welcome")], 0);
    await p.documents.openPaths("/gone.md");
    expect(ids(p.tabs.get())).toEqual(["welcome"]);
  });

  type CloseCase = [string, OpenFileTab, boolean | null, string | null, string[], string];
  it.each<CloseCase>([
    ["clean: closes without asking", makeFileTab("/a.md", "A"), null, null, ["/b.md"], "A"],
    ["unsaved, Yes: saved then closed", dirty("/a.md", "A2", "A"), true, null, ["/b.md"], "A2"],
    ["unsaved, No: changes dropped, closed", dirty("/a.md", "A2", "A"), false, null, ["/b.md"], "A"],
    ["untitled, Yes, save dialog cancelled: stays", dirty(null, "new"), true, null, ["untitled-1", "/b.md"], "A"],
    ["untitled, Yes, saved: closed under its new name", dirty(null, "new"), true, "/n.md", ["/b.md"], "A"],
    ["unsaved, Yes, the write fails: stays with its text", dirty("/readonly/a.md", "A2", "A"), true, null, ["/readonly/a.md", "/b.md"], "A"],
  ])("%s", async (_n, tab, answer, savePick, left, onDisk) => {
    const p = page([tab, makeFileTab("/b.md", "B")], 0, { "/a.md": "A" });
    if (answer !== null) p.answer(answer);
    p.pickSave(savePick);
    await p.documents.closeTab(0);
    expect(p.asked.length).toBe(answer === null ? 0 : 1);
    expect(ids(p.tabs.get())).toEqual(left);
    expect(p.core.disk.get("/a.md")).toBe(onDisk);
    if (left.includes(tab.id)) expect(p.tabs.find(tab.id)!.content).toBe(tab.content);
    if (savePick) expect(p.core.disk.get(savePick)).toBe("new");
  });

  it("the first save of an untitled document offers the documents folder", async () => {
    const p = page([dirty(null, "x")], 0);
    const seen: (string | undefined)[] = [];
    (p.documents as unknown as { deps: DocumentDeps }).deps.saveDialog = async (o) => {
      seen.push(o.defaultPath);
      return null;
    };
    expect(await p.documents.saveTab("untitled-1")).toBeNull();
    expect(seen).toEqual(["/home/u/Documents/Untitled.md"]);
  });

  it("bulk close shows each unsaved tab while it asks about it", async () => {
    const p = page([dirty(null, "one"), { ...dirty(null, "two"), id: "untitled-2" }, makeFileTab("/c.md", "C")], 2);
    const shown: string[] = [];
    (p.documents as unknown as { deps: DocumentDeps }).deps.ask = async () => {
      shown.push(p.tabs.activeTab()!.content);
      return false;
    };
    await p.documents.closeBulk("other", 2);
    expect(shown).toEqual(["one", "two"]);
    expect(ids(p.tabs.get())).toEqual(["/c.md"]);
  });

  it("bulk close keeps what must stay and the active tab when it stays", async () => {
    const p = page([makeFileTab("/a.md", "A"), dirty("/readonly/b.md", "B2", "B"), makeFileTab("/c.md", "C")], 2);
    p.answer(true);
    await p.documents.closeBulk("all", 0);
    expect(ids(p.tabs.get())).toEqual(["/readonly/b.md"]);
    expect(p.tabs.get().active).toBe(0);
  });
});

describe("workspace session", () => {
  const ws = (session: unknown) => JSON.stringify({ name: "Notes", folders: [{ path: "/n", relativePath: "." }], session });
  const entry = (path: string, activeLine = 0) => ({ path, activeLine, selection: { start: 0, end: 0 } });

  it.each([
    ["no index", {}, 3, 0, {}],
    ["index kept", { activeFileIndex: 1 }, 3, 1, {}],
    ["index held to the files read", { activeFileIndex: 5 }, 2, 1, {}],
    ["negative index", { activeFileIndex: -2 }, 2, 0, {}],
    ["widths set, zero ignored", { tocWidth: 300, editorWidthPct: 0 }, 1, 0, { tocWidth: 300 }],
    ["widths no resizer could set are not taken", { tocWidth: 100000, editorWidthPct: 100000 }, 1, 0, {}],
    ["nor those below the range", { tocWidth: 149, editorWidthPct: 9.5 }, 1, 0, {}],
    ["the range's ends are", { tocWidth: 600, editorWidthPct: 10 }, 1, 0, { tocWidth: 600, editorWidthPct: 10 }],
    ["an endless width", { tocWidth: Infinity, editorWidthPct: -Infinity }, 1, 0, {}],
    ["no session object", undefined, 1, 0, {}],
  ])("restored session: %s", (_n, session, count, active, patch) => {
    expect(restoredSession(session, count)).toEqual({ active, patch });
  });

  it("restores the files that still exist and skips the missing ones", async () => {
    const p = page([makeSpecialTab("welcome")], 0, {
      "/n/.vellora": ws({ openFiles: [entry("/n/a.md"), entry("/n/gone.md"), entry("/n/c.md", 4)], activeFileIndex: 2, tocWidth: 280 }),
      "/n/a.md": "A",
      "/n/c.md": "C",
    });
    await p.workspaces.open("/n/.vellora");
    expect(p.workspaces.get()?.name).toBe("Notes");
    expect(ids(p.tabs.get())).toEqual(["/n/a.md", "/n/c.md"]);
    expect(p.tabs.get().active).toBe(1);
    expect(p.tabs.activeTab()!.activeLine).toBe(4);
    expect(p.settings.get().tocWidth).toBe(280);
    expect(p.settings.get().recentWorkspaces).toEqual(["/n/.vellora"]);
    // A session's missing file is no open the user asked for.
    expect(p.messages).toEqual([]);
  });

  it("a session's relative paths are read against the workspace file's folder", async () => {
    const p = page([makeSpecialTab("welcome")], 0, {
      "/share/team/.vellora": ws({ openFiles: [entry("notes/a.md"), entry("./b.md"), entry("../c.md"), entry("/abs/d.md")], tocWidth: 100000, editorWidthPct: 100000 }),
      "/share/team/notes/a.md": "A",
      "/share/team/b.md": "B",
      "/share/c.md": "C",
      "/abs/d.md": "D",
      "notes/a.md": "the program's own folder",
    });
    await p.workspaces.open("/share/team/.vellora");
    expect(ids(p.tabs.get())).toEqual(["/share/team/notes/a.md", "/share/team/b.md", "/share/c.md", "/abs/d.md"]);
    expect(p.tabs.get().tabs[0].content).toBe("A");
    expect(p.settings.get()).toMatchObject({ tocWidth: 256, editorWidthPct: 50 });
  });

  it("a session whose files are all gone leaves the welcome tab", async () => {
    const p = page([makeFileTab("/x.md", "X")], 0, { "/n/.vellora": ws({ openFiles: [entry("/n/gone.md")] }) });
    await p.workspaces.open("/n/.vellora");
    expect(ids(p.tabs.get())).toEqual(["welcome"]);
  });

  it("unsaved changes answered so the save fails stop the opening", async () => {
    const p = page([dirty("/readonly/x.md", "X2", "X")], 0, { "/n/.vellora": ws({ openFiles: [] }) });
    p.answer(true);
    await p.workspaces.open("/n/.vellora");
    expect(p.workspaces.get()).toBeNull();
    expect(ids(p.tabs.get())).toEqual(["/readonly/x.md"]);
  });

  it("saves the old session before the new workspace replaces the tabs", async () => {
    const p = page([makeSpecialTab("welcome")], 0, {
      "/n/.vellora": ws({ openFiles: [entry("/n/a.md")] }),
      "/m/.vellora": ws({ openFiles: [] }),
      "/n/a.md": "A",
    });
    await p.workspaces.open("/n/.vellora");
    await p.workspaces.open("/m/.vellora");
    const saved = JSON.parse(p.core.disk.get("/n/.vellora")!);
    expect(saved.session.openFiles.map((f: { path: string }) => f.path)).toEqual(["/n/a.md"]);
  });

  it("saves the open session before it reads the next workspace file, so a failed open keeps it", async () => {
    const p = page([makeSpecialTab("welcome")], 0, {
      "/n/.vellora": ws({ openFiles: [entry("/n/a.md")] }),
      "/m/.vellora": "{ not json",
      "/n/a.md": "A",
    });
    await p.workspaces.open("/n/.vellora");
    p.core.calls.length = 0;
    await p.workspaces.open("/m/.vellora");
    expect(p.core.names().slice(0, 2)).toEqual(["save_workspace", "load_workspace"]);
    expect(JSON.parse(p.core.disk.get("/n/.vellora")!).session.openFiles).toHaveLength(1);
  });

  it("a workspace file that cannot be read is reported and changes nothing", async () => {
    const p = page([makeFileTab("/x.md", "X")], 0);
    await p.workspaces.open("/missing/.vellora");
    expect(p.messages).toEqual(["No such file or directory (os error 2)"]);
    expect(ids(p.tabs.get())).toEqual(["/x.md"]);
  });
});

describe("settings store", () => {
  it("writes to page storage only what changed, and the cleared recent list again later", () => {
    const storage = memoryStorage();
    const s = new SettingsStore(defaultSettings(), storage);
    const writes: string[] = [];
    const setItem = storage.setItem;
    storage.setItem = (k, v) => {
      writes.push(k);
      setItem(k, v);
    };
    s.writeStorage();
    expect(writes.length).toBe(15);
    writes.length = 0;
    s.zoomIn();
    s.writeStorage();
    expect(writes).toEqual([KEYS.font]);
    expect(storage.getItem(KEYS.font)).toBe("18");
    s.addRecentFile("/a.md");
    s.writeStorage();
    s.clearRecentFiles();
    expect(storage.getItem(KEYS.recentFiles)).toBeNull();
    writes.length = 0;
    s.writeStorage();
    expect(writes).toEqual([KEYS.recentFiles]);
    expect(storage.getItem(KEYS.recentFiles)).toBe("[]");
  });

  it.each([
    ["font size held to its range", (s: SettingsStore) => [s.zoom(() => 99), s.get().fontSize][1], 32],
    ["zoom out held too", (s: SettingsStore) => [s.zoom(() => 1), s.get().fontSize][1], 12],
    ["sidebar width held", (s: SettingsStore) => [s.resizeSidebar(1000), s.get().tocWidth][1], 600],
    ["split held", (s: SettingsStore) => [s.resizeSplit(-5000, 1256), s.get().editorWidthPct][1], 10],
  ])("%s", (_n, act, want) => {
    expect(act(new SettingsStore(defaultSettings(), memoryStorage()))).toBe(want);
  });

  it("the settings file wins over storage, wrong types are ignored, and the store counts as loaded", () => {
    const s = new SettingsStore(defaultSettings(), memoryStorage());
    vi.spyOn(console, "warn").mockImplementation(() => {});
    s.applyFile(JSON.stringify({ fontSize: 20, theme: 5 }));
    expect(s.loaded).toBe(true);
    expect(s.get().fontSize).toBe(20);
    expect(s.get().theme).toBe("vell");
    const t = new SettingsStore(defaultSettings(), memoryStorage());
    vi.spyOn(console, "error").mockImplementation(() => {});
    const before = t.get();
    t.applyFile(null, new Error("gone"));
    expect(t.loaded).toBe(true);
    expect(t.get()).toBe(before);
  });
});

describe("settings file", () => {
  it("writes the settings as they are when it runs, in the form the next start reads back", async () => {
    const core = pendingCore();
    const s = new SettingsStore(defaultSettings(), memoryStorage(), core.invoke);
    s.zoomIn();
    s.addRecentFile("/a.md");
    s.writeFile();
    expect(core.calls.map((c) => c.name)).toEqual(["save_user_settings"]);
    const next = new SettingsStore(defaultSettings(), memoryStorage());
    next.applyFile(core.calls[0].args.settings as string);
    expect(next.get()).toEqual(s.get());
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    await core.fail("save_user_settings", "Permission denied (os error 13)");
    expect(log).toHaveBeenCalledWith("Failed to save settings:", "Permission denied (os error 13)");
    log.mockRestore();
  });
});

describe("document view", () => {
  it("renders a shown tab at once, an edit after a pause, and the outline after a longer one", () => {
    vi.useFakeTimers();
    try {
      const p = page([makeFileTab("/a.md", "# A"), makeFileTab("/b.md", "# B")], 0);
      const view = new DocumentView(p.tabs, () => 16);
      const renders: string[] = [];
      view.onRender(({ text, delay }) => renders.push(`${delay}:${text}`));
      p.tabs.switchTo(1);
      expect(renders).toEqual(["0:# B"]);
      expect(view.getSnapshot().outline).toBe("# B");
      view.edit("# B2");
      expect(renders).toEqual(["0:# B", "150:# B2"]);
      expect(p.tabs.activeTab()!.hasUnsavedChanges).toBe(true);
      vi.advanceTimersByTime(299);
      expect(view.getSnapshot().outline).toBe("# B");
      vi.advanceTimersByTime(1);
      expect(view.getSnapshot().outline).toBe("# B2");
    } finally {
      vi.useRealTimers();
    }
  });

  it("focuses the editor once drawn, unless the user has moved the focus to another field meanwhile", () => {
    vi.useFakeTimers();
    const ta = document.createElement("textarea");
    ta.value = "one\ntwo";
    const field = document.createElement("input");
    document.body.append(ta, field);
    try {
      const view = new DocumentView(page([makeFileTab("/a.md", "one\ntwo")], 0).tabs, () => 16);
      view.editorRef.current = ta;
      view.focusEditor(4);
      vi.runAllTimers();
      expect(document.activeElement).toBe(ta);
      expect(ta.selectionStart).toBe(4);

      // A field that had the focus when asked (the new name just typed) gives it up.
      field.focus();
      view.focusEditor(0);
      vi.runAllTimers();
      expect(document.activeElement).toBe(ta);

      // A field the user focused after the request keeps it.
      ta.blur();
      view.focusEditor(1);
      field.focus();
      vi.runAllTimers();
      expect(document.activeElement).toBe(field);
      expect(ta.selectionStart).not.toBe(1);
    } finally {
      ta.remove();
      field.remove();
      vi.useRealTimers();
    }
  });

  it("sets the heading trail 150 ms after a caret move, and only when it is another trail", () => {
    vi.useFakeTimers();
    try {
      const text = "# A\none\n## B\ntwo\nthree";
      const p = page([makeFileTab("/a.md", text)], 0);
      const view = new DocumentView(p.tabs, () => 16);
      const changes = vi.fn();
      view.subscribe(changes);
      view.selectionRef.current = { start: 15, end: 15 };
      view.cursorMoved(3);
      vi.advanceTimersByTime(149);
      expect(changes).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(view.getSnapshot().trail).toEqual(["A", "B"]);
      expect(changes).toHaveBeenCalledTimes(1);
      // Typing on under the same headings: the same trail, no new state for the views.
      for (const [line, at] of [[4, 19], [4, 20], [3, 16]]) {
        view.selectionRef.current = { start: at, end: at };
        view.cursorMoved(line);
        vi.advanceTimersByTime(150);
      }
      expect(changes).toHaveBeenCalledTimes(1);
      view.selectionRef.current = { start: 4, end: 4 };
      view.cursorMoved(1);
      vi.advanceTimersByTime(150);
      expect(view.getSnapshot().trail).toEqual(["A"]);
      expect(changes).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("an edit on a special tab changes nothing", () => {
    const p = page([makeSpecialTab("settings")], 0);
    const view = new DocumentView(p.tabs, () => 16);
    const renders = vi.fn();
    view.onRender(renders);
    view.edit("x");
    expect(renders).not.toHaveBeenCalled();
    expect(p.tabs.get().tabs[0].content).toBe("");
  });
});
