// Unsaved text across a restart: what the stored tab list keeps when page storage is
// nearly full (a store that refuses a write past its quota, as WebKit's does), and how the
// tabs read back at start are held against their files.
import { afterEach, describe, expect, it, vi } from "vitest";
import { textHash } from "../src/lib/textHash";
import { pollStep, type DiskState } from "../src/state/saveGuard";
import { KEYS } from "../src/state/storage";
import { makeFileTab, makeUntitledTab, type OpenFileTab } from "../src/state/tabRecord";
import { initialTabs, TabListWriter, writeTabList } from "../src/state/tabStorage";
import { memoryStorage } from "./memoryStorage";

// Page storage holding at most `quota` characters over all its keys and values.
function quotaStorage(quota: number, entries: Record<string, string> = {}) {
  const store = memoryStorage(entries);
  const used = () => [...store.m].reduce((n, [k, v]) => n + k.length + v.length, 0);
  return {
    ...store,
    setItem(k: string, v: string) {
      const old = store.m.get(k);
      if (used() - (old === undefined ? 0 : k.length + old.length) + k.length + v.length > quota)
        throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      store.m.set(k, v);
    },
  };
}

const file = (path: string, text: string) => makeFileTab(path, text);
const typed = (t: OpenFileTab, more: string): OpenFileTab => ({ ...t, content: t.content + more, hasUnsavedChanges: true });
const onDisk = (content: string | null, exists = true): DiskState => ({ exists, modifiedMs: exists ? 5 : null, content });

// The list written to `store`, then read back at a start where `disk` holds the files.
function restart(store: ReturnType<typeof quotaStorage>, tabs: OpenFileTab[], disk: Record<string, DiskState>) {
  const refused = writeTabList(store, new TabListWriter(), tabs, { length: Infinity });
  store.m.set(KEYS.showWelcome, "false");
  const back = initialTabs(store, 5, (p) => disk[p]).state.tabs;
  return { refused: refused.map((t) => t.id), back };
}

afterEach(() => vi.restoreAllMocks());

describe("the stored tab list when page storage is nearly full", () => {
  // WebKit's page storage holds 5 MiB of characters per origin.
  it.each([
    ["a 1 MB note", [1_000_000]],
    ["a 2 MB and a 4 MB note", [2_000_000, 4_000_000]],
  ])("%s open beside a small unsaved one: all come back, the large ones from their files", (_n, sizes) => {
    const store = quotaStorage(5_242_880);
    const large = sizes.map((size, i) => ({ ...file(`/n/large-${i}.md`, "x".repeat(size)), selection: { start: 500, end: 500 } }));
    const small = typed(file("/n/a.md", "alpha"), " and later text");
    const disk = Object.fromEntries([["/n/a.md", onDisk("alpha")], ...large.map((t) => [t.path!, onDisk(t.content)])]);
    const r = restart(store, [small, ...large], disk);
    expect(r.refused).toEqual([]);
    expect(store.m.get(KEYS.openFiles)!.length).toBeLessThan(1000);
    expect(r.back.map((t) => [t.id, t.content.length, t.hasUnsavedChanges])).toEqual([
      ["/n/a.md", "alpha and later text".length, true],
      ...large.map((t) => [t.id, t.content.length, false]),
    ]);
    expect(r.back[0]).toMatchObject({ content: "alpha and later text", lastSavedContent: "alpha" });
    for (const t of r.back.slice(1)) expect(t.selection).toEqual({ start: 500, end: 500 });
  });

  it("unsaved texts past the quota: the largest are left out, one after another, until the rest fit", () => {
    const store = quotaStorage(100_000);
    const tabs = [
      typed(file("/n/a.md", "a"), "a".repeat(50_000)),
      typed(file("/n/b.md", "b"), "b".repeat(120_000)),
      { ...makeUntitledTab(3), content: "u".repeat(30_000), hasUnsavedChanges: true },
      typed(file("/n/c.md", "c"), "c".repeat(40_000)),
    ];
    const disk = { "/n/a.md": onDisk("a"), "/n/b.md": onDisk("b"), "/n/c.md": onDisk("c") };
    const r = restart(store, tabs, disk);
    // b alone is over the quota; then a and c and the untitled text are 120,000: a goes too
    expect(r.refused).toEqual(["/n/a.md", "/n/b.md"]);
    expect(r.back.map((t) => [t.id, t.content.length, t.hasUnsavedChanges])).toEqual([
      ["/n/a.md", 1, false],
      ["/n/b.md", 1, false],
      ["untitled-3", 30_000, true],
      ["/n/c.md", 40_001, true],
    ]);
  });

  it("a store that takes nothing: every unsaved tab is refused and the failure logged", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const store = quotaStorage(0);
    const tabs = [typed(file("/n/a.md", "a"), "!"), file("/n/b.md", "b"), { ...makeUntitledTab(3), content: "u", hasUnsavedChanges: true }];
    const refused = writeTabList(store, new TabListWriter(), tabs, { length: Infinity });
    expect(refused.map((t) => t.id)).toEqual(["/n/a.md", "untitled-3"]);
    expect(error).toHaveBeenCalledWith("Failed to write the open tabs to page storage:", expect.any(DOMException));
  });

  it("a list refused once is not offered again at that length; a shorter one is", () => {
    const store = quotaStorage(1000);
    let offered = 0;
    const counting = { ...store, setItem: (k: string, v: string) => (offered++, store.setItem(k, v)) };
    const tooLong = { length: Infinity };
    const writer = new TabListWriter();
    const tabs = [typed(file("/n/a.md", "a"), "a".repeat(2000))];
    writeTabList(counting, writer, tabs, tooLong);
    expect(offered).toBe(2); // the whole list, then without a's text
    writeTabList(counting, writer, [typed(file("/n/a.md", "a"), "a".repeat(2001))], tooLong);
    expect(offered).toBe(3);
    expect(writeTabList(counting, writer, [typed(file("/n/a.md", "a"), "a")], tooLong)).toEqual([]);
    expect(offered).toBe(4);
    expect(JSON.parse(store.m.get(KEYS.openFiles)!)[0].content).toBe("aa");
  });
});

describe("restored tabs held against their files at start", () => {
  // Records as today's lists hold them (both texts) and as they are written now.
  const before = (t: OpenFileTab) => {
    const { kind: _k, ...rest } = t;
    return rest;
  };
  const stores = {
    "a list stored before": (tabs: OpenFileTab[]) => memoryStorage({ [KEYS.openFiles]: JSON.stringify(tabs.map(before)), [KEYS.showWelcome]: "false" }),
    "a list stored now": (tabs: OpenFileTab[]) => {
      const s = memoryStorage({ [KEYS.showWelcome]: "false" });
      s.setItem(KEYS.openFiles, new TabListWriter().write(tabs));
      return s;
    },
  };
  const clean = file("/n/a.md", "as saved");
  const dirty = typed(clean, " and mine");
  const cases: [string, OpenFileTab, DiskState | undefined, Partial<OpenFileTab>, ReturnType<typeof pollStep>["kind"]][] = [
    ["clean, file unchanged", clean, onDisk("as saved"), { content: "as saved", hasUnsavedChanges: false }, "none"],
    ["clean, file changed while closed: the file's text", clean, onDisk("from a pull"), { content: "from a pull", lastSavedContent: "from a pull", hasUnsavedChanges: false }, "none"],
    ["unsaved, file as saved: the text stays unsaved", dirty, onDisk("as saved"), { content: "as saved and mine", lastSavedContent: "as saved", hasUnsavedChanges: true }, "none"],
    ["unsaved, file changed while closed: the text stays, the first check asks", dirty, onDisk("from a pull"), { content: "as saved and mine", hasUnsavedChanges: true }, "changed"],
    ["unsaved, the file holds the tab's text: clean", dirty, onDisk("as saved and mine"), { content: "as saved and mine", hasUnsavedChanges: false }, "none"],
    ["unsaved, file gone: marked missing, the text stays", dirty, onDisk(null, false), { content: "as saved and mine", isMissingOnDisk: true, hasUnsavedChanges: true }, "none"],
    ["unsaved, file no longer text: the first check asks", dirty, onDisk(null), { content: "as saved and mine", hasUnsavedChanges: true }, "changed"],
  ];
  for (const [form, make] of Object.entries(stores))
    it.each(cases)(`${form}: %s`, (_n, tab, disk, want, first) => {
      const [t] = initialTabs(make([tab]), 5, () => disk).state.tabs;
      expect(t).toMatchObject(want);
      expect(pollStep(t, disk!, undefined).kind).toBe(first);
    });

  it("a clean tab whose file is gone comes back marked missing with the text it had", () => {
    const missing = { ...clean, isMissingOnDisk: true };
    const [t] = initialTabs(stores["a list stored now"]([missing]), 5, () => onDisk(null, false)).state.tabs;
    expect(t).toMatchObject({ content: "as saved", isMissingOnDisk: true, hasUnsavedChanges: false });
  });

  it("without an answer from the disk, a clean tab stored without its text waits for the first check", () => {
    const [t] = initialTabs(stores["a list stored now"]([clean]), 5).state.tabs;
    expect(t).toMatchObject({ content: "", hasUnsavedChanges: false });
    expect(pollStep(t, onDisk("as saved"), undefined)).toEqual({ kind: "reload", text: "as saved" });
  });

  it("the digest tells texts apart by length and by content", () => {
    expect(new Set(["", "a", "b", "ab", "ba", "a".repeat(1000), "a".repeat(999) + "b"].map(textHash)).size).toBe(7);
  });
});

describe("the stored tabs' files read before the first screen", () => {
  const stored = (paths: string[]) =>
    memoryStorage({ [KEYS.openFiles]: new TabListWriter().write(paths.map((p) => file(p, "text"))) });
  afterEach(() => {
    delete window.__VELLORA__;
    vi.useRealTimers();
  });
  const core = (invoke: (name: string, args: { paths: string[] }) => Promise<unknown>) => {
    window.__VELLORA__ = { invoke: invoke as never, listen: () => new Promise(() => {}), onCloseRequested: () => () => {} };
  };
  const snap = (path: string) => ({ path, exists: true, modifiedMs: 5, content: path + " now" });

  it("one call for every path; when it fails, each path alone, a failing one left out", async () => {
    const { storedFiles } = await import("../src/state/page");
    const calls: string[][] = [];
    core(async (_n, { paths }) => {
      calls.push(paths);
      if (paths.length > 1 || paths[0] === "/n/b.md") throw "No such file or directory (os error 2)";
      return paths.map(snap);
    });
    expect(await storedFiles(stored(["/n/a.md", "/n/b.md", "/n/a.md"]))).toEqual([snap("/n/a.md")]);
    expect(calls).toEqual([["/n/a.md", "/n/b.md"], ["/n/a.md"], ["/n/b.md"]]);
  });

  it("an answer that never comes: the page starts without it", async () => {
    const { storedFiles } = await import("../src/state/page");
    vi.useFakeTimers();
    core(() => new Promise(() => {}));
    const files = storedFiles(stored(["/n/a.md"]));
    vi.advanceTimersByTime(3000);
    expect(await files).toEqual([]);
  });

  it("no stored note with a file: nothing is asked", async () => {
    const { storedFiles } = await import("../src/state/page");
    const invoke = vi.fn();
    core(invoke);
    expect(await storedFiles(memoryStorage())).toEqual([]);
    expect(invoke).not.toHaveBeenCalled();
  });
});
