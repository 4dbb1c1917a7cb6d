import { describe, expect, it } from "vitest";
import { ACTIONS, actionList, runAction, sheetSections, type ActionContext, type ActionName } from "../src/state/actions";
import { ACTION_IDS, defaultKeybindings, resolveShortcut, type KeyEventLike } from "../src/state/keybindings";
import { paletteActions, paletteGroups } from "../src/state/palette";

// Stores whose every method records its call.
function spyContext() {
  const calls: string[] = [];
  const spy = (name: string) =>
    new Proxy(
      {},
      {
        get: (_t, method: string) => {
          if (method === "get") return () => ({ zenMode: false });
          return (...args: unknown[]) => {
            calls.push(`${name}.${method}(${args.map((a) => (typeof a === "function" ? "fn" : JSON.stringify(a))).join(",")})`);
            return method === "escape" ? false : undefined;
          };
        },
      },
    );
  const c = {
    tabs: spy("tabs"),
    documents: spy("documents"),
    workspaces: spy("workspaces"),
    settings: spy("settings"),
    panels: spy("panels"),
    git: spy("git"),
  } as unknown as ActionContext;
  return { c, calls };
}

const press = (key: string, o: Partial<KeyEventLike> = {}): KeyEventLike => ({
  key,
  code: "",
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...o,
});

describe("action table", () => {
  it("keeps the bindable actions in their stored order", () => {
    expect(ACTION_IDS).toEqual([
      "newFile", "openFile", "saveFile", "closeTab", "togglePreview", "toggleToc", "toggleStatusBar",
      "commandPalette", "search", "globalSearch", "settings", "help", "zoomIn", "zoomOut", "zoomReset",
      "prevTab", "nextTab",
    ]);
    expect(JSON.stringify(defaultKeybindings())).toBe(
      '{"newFile":{"key":"n","mod":true},"openFile":{"key":"o","mod":true},"saveFile":{"key":"s","mod":true},' +
        '"closeTab":{"key":"w","mod":true},"togglePreview":{"key":"p","mod":true},"toggleToc":{"key":"e","mod":true,"shift":true},' +
        '"toggleStatusBar":{"key":"j","mod":true},"commandPalette":{"key":"p","mod":true,"shift":true},' +
        '"search":{"key":"f","mod":true},"globalSearch":{"key":"f","mod":true,"shift":true},"settings":{"key":",","mod":true},' +
        '"help":{"key":"/","mod":true},"zoomIn":{"key":"=","mod":true},"zoomOut":{"key":"-","mod":true},' +
        '"zoomReset":{"key":"0","mod":true},"prevTab":{"key":"[","mod":true},"nextTab":{"key":"]","mod":true}}',
    );
  });

  it("gives every bindable action a label and a description", () => {
    for (const id of ACTION_IDS) {
      expect(ACTIONS[id].label, id).toBeTruthy();
      expect(ACTIONS[id].description, id).toBeTruthy();
    }
  });

  it("keeps the shortcut sheet's fixed texts and keys", () => {
    expect(sheetSections()).toEqual([
      {
        title: "Global",
        rows: [
          ["Command Palette", ["⌘", "⇧", "P"]],
          ["Settings", ["⌘", ","]],
          ["Shortcut Help", ["⌘", "/"]],
          ["Previous Tab", ["⌘", "["]],
          ["Next Tab", ["⌘", "]"]],
        ],
      },
      {
        title: "File Content",
        rows: [
          ["New File", ["⌘", "N"]],
          ["Open File", ["⌘", "O"]],
          ["Save File", ["⌘", "S"]],
          ["Global Search", ["⌘", "⇧", "F"]],
        ],
      },
      {
        title: "View",
        rows: [
          ["Toggle Preview", ["⌘", "P"]],
          ["Toggle Outline (ToC)", ["⌘", "⇧", "E"]],
          ["Zen Mode", ["⌘", "⌥", "Z"]],
          ["Increase Font Size", ["⌘", "+"]],
          ["Decrease Font Size", ["⌘", "-"]],
        ],
      },
      {
        title: "Editor Formatting",
        rows: [
          ["Bold", ["⌘", "B"]],
          ["Italic", ["⌘", "I"]],
          ["Inline Code", ["⌘", "E"]],
          ["Link", ["⌘", "K"]],
        ],
      },
      { title: "Search", rows: [["Find in current file", ["⌘", "F"]]] },
    ]);
  });

  it("lists the palette's entries in its own order with its Cmd hints", () => {
    const { c } = spyContext();
    const groups = paletteGroups({ ...paletteActions(c), hasWorkspace: true, isTypewriterMode: false });
    expect(groups.map((g) => [g.heading, g.entries.map((e) => e.label + (e.hint ? " " + e.hint : ""))])).toEqual([
      ["File", ["New File Cmd+N", "Open File... Cmd+O", "Global Search Cmd+Shift+F", "Save File Cmd+S"]],
      [
        "View & UI",
        [
          "Toggle Preview Cmd+P",
          "Toggle Table Of Contents Cmd+Shift+E",
          "Toggle Status Bar Cmd+J",
          "Toggle Zen Mode Cmd+Alt+Z",
          "Typewriter Mode",
          "Toggle Backlinks",
          "Toggle Git Dashboard",
        ],
      ],
      ["Git", ["Open Git Actions", "Refresh Git Status"]],
      ["Workspace", ["Open Knowledge Graph", "Open Workspace...", "Create Workspace...", "Add Folder to Workspace...", "Close Workspace"]],
      ["Preferences", ["Settings Cmd+,", "Check for Updates..."]],
    ]);
  });

  it("gives each palette entry its own callback", () => {
    const props = actionList.flatMap(([, a]) => (a.palette ? [a.palette.prop] : []));
    expect(new Set(props).size).toBe(props.length);
  });

  // A key press, or a palette entry, runs the store method its action names.
  it.each<[string, KeyEventLike | null, ActionName, string]>([
    ["Ctrl+N", press("n", { ctrlKey: true }), "newFile", "tabs.newFile()"],
    ["Ctrl+O", press("o", { ctrlKey: true }), "openFile", "documents.openPaths()"],
    ["Ctrl+S", press("s", { ctrlKey: true }), "saveFile", "documents.saveActive()"],
    ["Ctrl+W", press("w", { ctrlKey: true }), "closeTab", "documents.closeActive()"],
    ["Ctrl+P", press("p", { ctrlKey: true }), "togglePreview", 'settings.toggle("previewVisible")'],
    ["Ctrl+Shift+P", press("P", { ctrlKey: true, shiftKey: true }), "commandPalette", 'panels.set({"paletteOpen":true})'],
    ["Ctrl+F", press("f", { ctrlKey: true }), "search", "panels.openFind()"],
    ["Ctrl+Shift+F", press("F", { ctrlKey: true, shiftKey: true }), "globalSearch", 'tabs.openSpecial("global-search")'],
    ["Ctrl+,", press(",", { ctrlKey: true }), "settings", 'tabs.openSpecial("settings")'],
    ["Ctrl+-", press("-", { ctrlKey: true }), "zoomOut", "settings.zoomOut()"],
    ["Ctrl+]", press("]", { ctrlKey: true }), "nextTab", "tabs.next()"],
    ["Ctrl+Alt+Z", press("z", { ctrlKey: true, altKey: true }), "zen", 'settings.toggle("zenMode")'],
    ["palette: Typewriter Mode", null, "typewriterMode", 'settings.toggle("isTypewriterMode")'],
    ["palette: Open Git Actions", null, "openGitActions", "git.openDialog()"],
    ["palette: Close Workspace", null, "closeWorkspace", "workspaces.close()"],
  ])("%s runs %s", (_n, e, name, call) => {
    const { c, calls } = spyContext();
    if (e) expect(resolveShortcut(e, defaultKeybindings(), false)).toBe(name);
    expect(runAction(name, c)).toBe(true);
    expect(calls).toEqual([call]);
  });

  it("Escape with nothing open is not handled, so the key goes on", () => {
    const { c, calls } = spyContext();
    expect(runAction("escape", c)).toBe(false);
    expect(calls).toEqual(["panels.escape(false,fn)"]);
  });

  it("editor formatting rows run nothing of their own", () => {
    const { c } = spyContext();
    expect(runAction("bold", c)).toBe(false);
  });
});
