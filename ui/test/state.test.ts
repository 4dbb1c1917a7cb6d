import { textHash } from "../src/lib/textHash";
import { describe, expect, it } from "vitest";
import {
  KEYS,
  addRecent,
  autosavePeriodMs,
  defaultSettings,
  mergeSettingsFile,
  serializeSettings,
  settingsFromStorage,
  SETTINGS_FIELDS,
} from "../src/state/storage";
import {
  defaultKeybindings,
  keybindingsFromStorage,
  keyHelperRows,
  matchesBinding,
  mergeKeybindings,
  resolveShortcut,
  shortcutText,
} from "../src/state/keybindings";
import { buildSession } from "../src/state/session";
import { makeFileTab, makeSpecialTab, makeUntitledTab, tabCaption, type SpecialKind } from "../src/state/tabRecord";
import { activeAfterClose, bulkSelection, dropIndex, moveTab } from "../src/state/tabs";
import { parseStoredTabs, storedTab } from "../src/state/tabStorage";
import { relativeFolder } from "../src/state/workspaces";
import { memoryStorage } from "./memoryStorage";


describe("page storage parsing", () => {
  it("gives the defaults for an empty store", () => {
    expect(settingsFromStorage(memoryStorage())).toEqual(defaultSettings());
  });

  it.each([
    [KEYS.preview, "TRUE", "previewVisible", false],
    [KEYS.preview, "false", "previewVisible", false],
    [KEYS.autosave, "true", "autoSaveEnabled", true],
    [KEYS.font, "", "fontSize", 16],
    [KEYS.font, "20", "fontSize", 20],
    [KEYS.font, "abc", "fontSize", 16],
    [KEYS.editorWidthPct, "62.5", "editorWidthPct", 62.5],
    [KEYS.recentFiles, "not json", "recentFiles", []],
    [KEYS.recentFiles, '["/a.md"]', "recentFiles", ["/a.md"]],
    [KEYS.recentWorkspaces, "{}", "recentWorkspaces", []],
    [KEYS.gitProvider, "builtin", "gitProvider", "builtin"],
    [KEYS.gitProvider, "BuiltIn", "gitProvider", "system"],
    [KEYS.typewriterMode, "true", "isTypewriterMode", true],
  ])("%s = %j gives %s %j", (key, text, field, want) => {
    expect((settingsFromStorage(memoryStorage({ [key]: text })) as Record<string, unknown>)[field]).toEqual(want);
  });

  it("tab list: invalid JSON or non-list gives none; records get their defaults", () => {
    expect(parseStoredTabs("{oops")).toEqual([]);
    expect(parseStoredTabs('{"a":1}')).toEqual([]);
    const t = parseStoredTabs('[{"id":"/a.md","path":"/a.md","content":"x","lastSavedContent":"x"},{"bad":1}]');
    expect(t).toHaveLength(1);
    expect(t[0].selection).toEqual({ start: 0, end: 0 });
    expect(t[0].activeLine).toBe(0);
    const held = parseStoredTabs('[{"id":"/a.md","path":"/a.md","content":"x","lastSavedContent":"y","hasUnsavedChanges":true,"isChangedOnDisk":true}]');
    expect(held[0]).not.toHaveProperty("isChangedOnDisk");
    expect(held[0].hasUnsavedChanges).toBe(true);
  });
});

describe("settings file merge", () => {
  const base = () => ({ ...defaultSettings(), theme: "dark" });

  it("an empty object or invalid JSON changes nothing", () => {
    expect(mergeSettingsFile(base(), "{}").settings).toEqual(base());
    const r = mergeSettingsFile(base(), "{nope");
    expect(r.error).toBeTruthy();
    expect(r.settings).toEqual(base());
  });

  it("a file that repeats the current values answers the current record itself", () => {
    const current = base();
    for (const text of [serializeSettings(current), "{}", '{"theme":"dark"}', JSON.stringify({ keybindings: {} })]) {
      expect(mergeSettingsFile(current, text).settings, text).toBe(current);
    }
    expect(mergeSettingsFile(current, '{"fontSize":20}').settings).not.toBe(current);
  });

  it("a lone fontSize wins and keeps every other value", () => {
    const r = mergeSettingsFile({ ...base(), fontSize: 16 }, '{"fontSize":20}');
    expect(r.settings).toEqual({ ...base(), fontSize: 20 });
  });

  it.each([
    ["builtin", "builtin"],
    ["BuiltIn", "system"],
    [7, "system"],
  ])("gitProvider %j reads as %s", (v, want) => {
    expect(mergeSettingsFile(base(), JSON.stringify({ gitProvider: v })).settings.gitProvider).toBe(want);
  });

  it.each([
    [{ tocWidth: 100000, editorWidthPct: 100000 }, { tocWidth: 600, editorWidthPct: 90 }],
    [{ tocWidth: 1, editorWidthPct: -3 }, { tocWidth: 150, editorWidthPct: 10 }],
    [{ tocWidth: 320, editorWidthPct: 62.5 }, { tocWidth: 320, editorWidthPct: 62.5 }],
  ])("widths %j are held to the resizers' range", (file, want) => {
    expect(mergeSettingsFile(base(), JSON.stringify(file)).settings).toMatchObject(want);
  });

  it("ignores fields of the wrong type", () => {
    const r = mergeSettingsFile(base(), '{"fontSize":"20","zenMode":true,"recentFiles":[1]}');
    expect(r.settings.fontSize).toBe(16);
    expect(r.settings.zenMode).toBe(true);
    expect(r.ignored).toEqual(["fontSize", "recentFiles"]);
  });

  it("lays file keybindings over the current ones, legacy outline key replaced", () => {
    const current = { ...base(), keybindings: { ...defaultKeybindings(), saveFile: { key: "k", mod: true } } };
    const r = mergeSettingsFile(
      current,
      JSON.stringify({ keybindings: { newFile: { key: "m", mod: true }, toggleToc: { key: "l", mod: true } } }),
    );
    expect(r.settings.keybindings.newFile).toEqual({ key: "m", mod: true });
    expect(r.settings.keybindings.saveFile).toEqual({ key: "k", mod: true });
    expect(r.settings.keybindings.toggleToc).toEqual({ key: "e", mod: true, shift: true });
  });

  it("writes all 18 fields in order with two-space indentation", () => {
    const text = serializeSettings(defaultSettings());
    expect(Object.keys(JSON.parse(text))).toEqual(SETTINGS_FIELDS);
    expect(SETTINGS_FIELDS).toHaveLength(18);
    expect(text.startsWith('{\n  "theme": "vell"')).toBe(true);
    expect(text.endsWith("}")).toBe(true);
  });

  it("clamps the autosave period to what a timer holds", () => {
    expect(autosavePeriodMs(10)).toBe(10000);
    expect(autosavePeriodMs(1e9)).toBe(2147483647);
    expect(autosavePeriodMs(0)).toBe(1000);
  });

  it("recent lists: no repeats, newest first, at most 10", () => {
    let l: string[] = [];
    for (let i = 0; i < 12; i++) l = addRecent(l, "/f" + i);
    l = addRecent(l, "/f5");
    expect(l).toHaveLength(10);
    expect(l[0]).toBe("/f5");
    expect(new Set(l).size).toBe(10);
  });
});

describe("stored keybindings", () => {
  it.each([
    ['{"toggleToc":{"key":"l","mod":true}}', { key: "e", mod: true, shift: true }],
    ['{"toggleToc":{"key":"l","mod":true,"shift":true}}', { key: "l", mod: true, shift: true }],
  ])("%s", (text, want) => expect(keybindingsFromStorage(text).toggleToc).toEqual(want));

  it("drops entries without a key and unknown actions; bad JSON gives the defaults", () => {
    const k = keybindingsFromStorage('{"newFile":{"mod":true},"bogus":{"key":"x","mod":true}}');
    expect(k).toEqual(defaultKeybindings());
    expect(keybindingsFromStorage("nope")).toEqual(defaultKeybindings());
    expect(mergeKeybindings(defaultKeybindings(), null)).toEqual(defaultKeybindings());
  });
});

const ev = (key: string, o: Partial<{ ctrl: boolean; meta: boolean; shift: boolean; alt: boolean; code: string }> = {}) => ({
  key,
  code: o.code ?? "",
  ctrlKey: !!o.ctrl,
  metaKey: !!o.meta,
  shiftKey: !!o.shift,
  altKey: !!o.alt,
});

describe("shortcut matching", () => {
  const kb = defaultKeybindings();
  it.each([
    ["Ctrl+P", ev("p", { ctrl: true }), false, "togglePreview"],
    ["Ctrl+Shift+P", ev("P", { ctrl: true, shift: true }), false, "commandPalette"],
    ["Meta+P off Mac", ev("p", { meta: true }), false, null],
    ["Cmd+P on Mac", ev("p", { meta: true }), true, "togglePreview"],
    ["Ctrl+P on Mac", ev("p", { ctrl: true }), true, null],
    ["Ctrl+Alt+P", ev("p", { ctrl: true, alt: true }), false, null],
    ["Ctrl+Win+P", ev("p", { ctrl: true, meta: true }), false, null],
    ["Russian layout Ctrl+KeyN", ev("т", { ctrl: true, code: "KeyN" }), false, "newFile"],
    ["Ctrl+Shift+E", ev("E", { ctrl: true, shift: true }), false, "toggleToc"],
    ["Ctrl+E", ev("e", { ctrl: true }), false, null],
    ["Ctrl+=", ev("=", { ctrl: true }), false, "zoomIn"],
    ["Ctrl+[", ev("[", { ctrl: true }), false, "prevTab"],
    ["Win+] off Mac", ev("]", { meta: true }), false, "nextTab"],
    ["Ctrl+Alt+Z", ev("z", { ctrl: true, alt: true }), false, "zen"],
    ["Cmd+Alt+Z", ev("Ω", { meta: true, alt: true, code: "KeyZ" }), true, "zen"],
    ["Ctrl+Z stays with the editor", ev("z", { ctrl: true }), false, null],
    ["Ctrl+B stays with the editor", ev("b", { ctrl: true }), false, null],
    ["Escape", ev("Escape"), false, "escape"],
  ])("%s", (_n, e, mac, want) => expect(resolveShortcut(e, kb, mac)).toBe(want));

  it("Ctrl+Shift+U rebound fires (the window no longer lets an input method take it)", () => {
    const custom = { ...kb, commandPalette: { key: "u", mod: true, shift: true } };
    expect(resolveShortcut(ev("U", { ctrl: true, shift: true, code: "KeyU" }), custom, false)).toBe("commandPalette");
    expect(resolveShortcut(ev("P", { ctrl: true, shift: true, code: "KeyP" }), custom, false)).toBe(null);
  });

  it("Cmd+[ switches tabs on a Mac whatever prevTab is bound to", () => {
    const custom = { ...kb, prevTab: { key: "u", mod: true } };
    expect(resolveShortcut(ev("[", { meta: true }), custom, true)).toBe("prevTab");
    expect(matchesBinding(custom.prevTab, ev("[", { meta: true }), true)).toBe(false);
  });

  it("shortcut text and key helper rows", () => {
    expect(shortcutText(kb.commandPalette, false)).toBe("Ctrl + Shift + P");
    expect(shortcutText(kb.commandPalette, true)).toBe("⌘ + Shift + P");
    const rows = keyHelperRows(kb, { mod: true, shift: true, alt: false, meta: false }, false);
    expect(rows.map((r) => r.label)).toEqual(["Command Palette", "Global Search", "Toggle Table Of Contents"]);
    expect(keyHelperRows(kb, { mod: true, shift: false, alt: false, meta: false }, false)).toHaveLength(17);
    expect(keyHelperRows(kb, { mod: false, shift: false, alt: false, meta: false }, false)).toEqual([]);
  });
});

describe("tab rules", () => {
  it.each([
    ["closing the active first of three shows the next", 0, 0, 2, 0],
    ["closing left of the active keeps the same tab", 2, 0, 2, 1],
    ["closing right of the active keeps it", 0, 2, 2, 0],
    ["closing the active last shows the one before", 2, 2, 2, 1],
  ])("%s", (_n, active, closed, remaining, want) => expect(activeAfterClose(active, closed, remaining)).toBe(want));

  it.each([
    ["all", [0, 1, 2, 3]],
    ["left", [0]],
    ["right", [2, 3]],
    ["other", [0, 2, 3]],
  ] as const)("bulk %s", (kind, want) => expect(bulkSelection(kind, 4, 1)).toEqual(want));

  it("drag drop index: past the third middle moves the first to the end; left of the second is no move", () => {
    expect(moveTab(["a", "b", "c"], 0, dropIndex(0, 3))).toEqual(["b", "c", "a"]);
    expect(dropIndex(0, 1)).toBe(0);
  });

  it("session keeps the file tabs in order with the active one's position", () => {
    const tabs = [makeSpecialTab("welcome"), makeFileTab("/a.md", "a"), makeUntitledTab(1), makeFileTab("/b.md", "b")];
    const s = buildSession(tabs, 3, null, 300, 40);
    expect(s.openFiles.map((f) => f.path)).toEqual(["/a.md", "/b.md"]);
    expect(s.activeFileIndex).toBe(1);
    expect(s.sidebarTab).toBe("explorer");
  });

  it.each([
    ["C:/work", "C:/work/notes", "notes"],
    ["C:/work", "C:/workshop", "C:/workshop"],
    ["C:/work", "C:/work", "."],
  ])("relative folder of %s under %s", (base, folder, want) => expect(relativeFolder(base, folder)).toBe(want));
});

describe("stored tab list writer", async () => {
  const { TabListWriter } = await import("../src/state/tabStorage");
  it("writes exactly what JSON.stringify writes, also after edits and removals", () => {
    const w = new TabListWriter();
    let tabs = [
      makeFileTab("/a.md", 'quote " and \\ and \u2028 line'),
      makeSpecialTab("welcome"),
      { ...makeUntitledTab(5), isMissingOnDisk: undefined },
    ];
    expect(w.write(tabs)).toBe(JSON.stringify(tabs.map(storedTab)));
    tabs = [{ ...tabs[0], content: tabs[0].content + "x", hasUnsavedChanges: true }, tabs[1]];
    expect(w.write(tabs)).toBe(JSON.stringify(tabs.map(storedTab)));
    tabs = [{ ...tabs[0], lastSavedContent: tabs[0].content, hasUnsavedChanges: false }, tabs[1]];
    expect(w.write(tabs)).toBe(JSON.stringify(tabs.map(storedTab)));
  });
  // Records as every version has stored them: one flag marks each special tab.
  const blank = '"content":"","lastSavedContent":"","hasUnsavedChanges":false';
  const special = (id: string, flag: string) =>
    `{"id":"${id}","path":null,${blank},"selection":{"start":0,"end":0},"activeLine":0,"${flag}":true}`;
  const records: [string, string, string][] = [
    ['{"id":"/n/a.md","path":"/n/a.md","content":"x!","lastSavedContent":"x","hasUnsavedChanges":true,"isMissingOnDisk":false,"selection":{"start":2,"end":2},"activeLine":0}', "note", "a.md"],
    [special("settings", "isSettings"), "settings", "Settings"],
    [special("welcome", "isWelcome"), "welcome", "Welcome"],
    [special("global-search", "isGlobalSearch"), "global-search", "Search"],
    [`{"id":"untitled-7","path":null,${blank},"isMissingOnDisk":false,"selection":{"start":0,"end":0},"activeLine":0}`, "note", "Untitled"],
  ];

  it("a stored list loads each record into its kind and is written back in the same form, a note's saved text as a digest", () => {
    const text = "[" + records.map(([r]) => r).join(",") + "]";
    const tabs = parseStoredTabs(text);
    expect(tabs.map((t) => t.kind)).toEqual(records.map(([, kind]) => kind));
    expect(tabs.map(tabCaption)).toEqual(records.map(([, , caption]) => caption));
    for (const t of tabs) for (const flag of ["isSettings", "isWelcome", "isGlobalSearch"]) expect(t).not.toHaveProperty(flag);
    expect(tabs[0]).toMatchObject({ content: "x!", lastSavedContent: "x", hasUnsavedChanges: true });
    const note = '{"id":"/n/a.md","path":"/n/a.md","hasUnsavedChanges":true,"isMissingOnDisk":false,"selection":{"start":2,"end":2},"activeLine":0,' +
      `"content":"x!","savedHash":"${textHash("x")}"}`;
    expect(new TabListWriter().write(tabs)).toBe("[" + [note, ...records.slice(1).map(([r]) => r)].join(",") + "]");
  });

  it.each(records.slice(1, 4).map(([record, kind]) => [kind as SpecialKind, record]))(
    "a new %s tab is stored with its one flag",
    (kind, record) => expect(new TabListWriter().write([makeSpecialTab(kind)])).toBe("[" + record + "]"),
  );
});
