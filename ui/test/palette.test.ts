import { describe, expect, it } from "vitest";
import { defaultFilter } from "cmdk";
import { paletteGroups, searchText, type PaletteContext } from "../src/state/palette";

const noop = () => {};
function context(over: Partial<PaletteContext> = {}): PaletteContext {
  return {
    hasWorkspace: false,
    isTypewriterMode: false,
    onNewFile: noop,
    onOpenFile: noop,
    onOpenGlobalSearch: noop,
    onSaveFile: noop,
    onTogglePreview: noop,
    onToggleToc: noop,
    onToggleStatusBar: noop,
    onToggleZenMode: noop,
    onToggleTypewriterMode: noop,
    onToggleBacklinks: noop,
    onToggleGitDashboard: noop,
    onOpenGitActions: noop,
    onRefreshGit: noop,
    onToggleGraph: noop,
    onOpenWorkspace: noop,
    onCreateWorkspace: noop,
    onAddFolderToWorkspace: noop,
    onCloseWorkspace: noop,
    onOpenSettings: noop,
    onUpdateCheck: noop,
    ...over,
  };
}

const entries = (c: PaletteContext) => paletteGroups(c).flatMap((g) => g.entries);
// What the command-menu widget keeps for a typed text, best score first.
function filtered(typed: string, c = context()): string[] {
  return entries(c)
    .map((e) => ({ label: e.label, score: defaultFilter!(searchText(e), typed) }))
    .filter((x) => x.score > 0)
    .sort((a, b) => b.score - a.score)
    .map((x) => x.label);
}

describe("palette entries", () => {
  it("lists the groups and entries in table order", () => {
    const groups = paletteGroups(context({ hasWorkspace: true }));
    expect(groups.map((g) => g.heading)).toEqual(["File", "View & UI", "Git", "Workspace", "Preferences"]);
    expect(groups.map((g) => g.entries.length)).toEqual([4, 7, 2, 5, 2]);
    expect(searchText(groups[0].entries[0])).toBe("New FileCmd+N");
  });

  it.each([
    [false, ["Open Knowledge Graph", "Open Workspace...", "Create Workspace..."]],
    [true, ["Open Knowledge Graph", "Open Workspace...", "Create Workspace...", "Add Folder to Workspace...", "Close Workspace"]],
  ])("workspace entries with hasWorkspace=%s", (hasWorkspace, labels) => {
    const ws = paletteGroups(context({ hasWorkspace })).find((g) => g.heading === "Workspace")!;
    expect(ws.entries.map((e) => e.label)).toEqual(labels);
  });

  it("leaves out the workspace entries whose function is not given", () => {
    const ws = paletteGroups(context({ hasWorkspace: true, onOpenWorkspace: undefined, onCloseWorkspace: undefined })).find(
      (g) => g.heading === "Workspace",
    )!;
    expect(ws.entries.map((e) => e.label)).toEqual(["Open Knowledge Graph", "Create Workspace...", "Add Folder to Workspace..."]);
  });

  it("shows the Active badge only while typewriter mode is on, and it is searchable", () => {
    const tw = (on: boolean) => entries(context({ isTypewriterMode: on })).find((e) => e.label === "Typewriter Mode")!;
    expect(tw(false).badge).toBeUndefined();
    expect(searchText(tw(true))).toBe("Typewriter ModeActive");
    expect(filtered("active", context({ isTypewriterMode: true }))).toContain("Typewriter Mode");
    expect(filtered("active", context({ isTypewriterMode: false }))).not.toContain("Typewriter Mode");
  });
});

describe("palette filtering", () => {
  it("keeps the Toggle entries for 'tgl'", () => {
    expect(filtered("tgl").sort()).toEqual(
      [
        "Toggle Backlinks",
        "Toggle Git Dashboard",
        "Toggle Preview",
        "Toggle Status Bar",
        "Toggle Table Of Contents",
        "Toggle Zen Mode",
      ].sort(),
    );
  });

  it("matches every entry with a hint for 'cmd', since hints are searched", () => {
    const withHint = entries(context())
      .filter((e) => e.hint)
      .map((e) => e.label);
    expect(filtered("cmd").sort()).toEqual(withHint.sort());
  });

  it.each([
    ["SETTINGS", "Settings"],
    ["git act", "Open Git Actions"],
    ["zen", "Toggle Zen Mode"],
    ["refresh", "Refresh Git Status"],
  ])("ranks the named entry first for %j (case-insensitive)", (typed, first) => {
    expect(filtered(typed)[0]).toBe(first);
  });

  it("keeps nothing for a text that is no subsequence", () => {
    expect(filtered("qqqz")).toEqual([]);
  });
});
