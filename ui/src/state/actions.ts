// Every user action once: what it runs, its default key, and the fixed texts each view
// shows for it. The shortcut handler (hooks/useShortcuts), the command palette
// (state/palette), the shortcut sheet (components/ShortcutHelp), the key helper and the
// keybinding labels (state/keybindings) all read this table; none keeps its own list.
//
// Views keep their own texts on purpose: the palette's hints read "Cmd+..." on every
// system, the sheet shows its fixed keys (never the user's bindings) and names some actions
// its own way ("Increase Font Size" for Zoom In). Table order is the order of the user's
// bindings and of key matching; `at` orders an action within its palette group or sheet
// section.
import type { FormatKey } from "../lib/editing";
import type { PaletteActions, PaletteIcon } from "./palette";
import type { GitStore } from "./git";
import type { DocumentStore } from "./documents";
import type { Keybinding, KeyEventLike } from "./keybindings";
import type { PanelsStore } from "./panels";
import type { SettingsStore } from "./settings";
import type { TabsStore } from "./tabs";
import type { WorkspaceStore } from "./workspaces";

// The stores an action works on.
export type ActionContext = {
  tabs: TabsStore;
  documents: DocumentStore;
  workspaces: WorkspaceStore;
  settings: SettingsStore;
  panels: PanelsStore;
  git: GitStore;
};

export const PALETTE_GROUPS = ["File", "View & UI", "Git", "Workspace", "Preferences"] as const;
export const SHEET_SECTIONS = ["Global", "File Content", "View", "Editor Formatting", "Search"] as const;

// What the palette knows when it builds its entries.
export type PaletteState = { hasWorkspace: boolean; isTypewriterMode: boolean };

export type Action = {
  // The label of the keybinding row and the key helper.
  label?: string;
  // The settings view's line under the label.
  description?: string;
  // The default binding; the user may change it.
  key?: Keybinding;
  // A key that runs the action whatever the bindings say.
  fixedKey?: (e: KeyEventLike) => boolean;
  // Runs the action; false when it had nothing to do (the key then goes on).
  run?: (c: ActionContext) => void | boolean;
  palette?: {
    group: (typeof PALETTE_GROUPS)[number];
    at: number;
    // The palette's callback prop that runs it.
    prop: keyof PaletteActions;
    // The action's label when absent.
    label?: string;
    // The default key written "Cmd+..." when absent.
    hint?: string;
    icon: PaletteIcon;
    badge?: (s: PaletteState) => string | undefined;
    // When the entry is listed; always when absent.
    when?: (s: PaletteState) => boolean;
  };
  // Editor actions have no `run`: the editor handles their keys itself.
  // Label and keys: the action's label and default key when absent.
  sheet?: { section: (typeof SHEET_SECTIONS)[number]; at: number; label?: string; keys?: string[] };
};

// The editor's own formatting keys, as the sheet shows them.
const formatting = (at: number, label: string, key: FormatKey): Action["sheet"] => ({
  section: "Editor Formatting",
  at,
  label,
  keys: ["⌘", key.toUpperCase()],
});
const mod = (key: string, shift = false): Keybinding => (shift ? { key, mod: true, shift: true } : { key, mod: true });
const metaBracket = (key: string, code: string) => (e: KeyEventLike) => e.metaKey && (e.key === key || e.code === code);

export const ACTIONS = {
  newFile: {
    label: "New File",
    description: "Create a new blank document",
    key: mod("n"),
    run: (c) => c.tabs.newFile(),
    palette: { prop: "onNewFile", group: "File", at: 1, icon: "file-plus" },
    sheet: { section: "File Content", at: 1 },
  },
  openFile: {
    label: "Open File",
    description: "Open an existing markdown file",
    key: mod("o"),
    run: (c) => void c.documents.openPaths(),
    palette: { prop: "onOpenFile", group: "File", at: 2, label: "Open File...", icon: "file-up" },
    sheet: { section: "File Content", at: 2 },
  },
  saveFile: {
    label: "Save File",
    description: "Save changes to the current file",
    key: mod("s"),
    run: (c) => c.documents.saveActive(),
    palette: { prop: "onSaveFile", group: "File", at: 4, icon: "file-down" },
    sheet: { section: "File Content", at: 3 },
  },
  closeTab: {
    label: "Close Tab",
    description: "Close the active document",
    key: mod("w"),
    run: (c) => void c.documents.closeActive(),
  },
  togglePreview: {
    label: "Toggle Preview",
    description: "Toggle side-by-side preview",
    key: mod("p"),
    run: (c) => c.settings.toggle("previewVisible"),
    palette: { prop: "onTogglePreview", group: "View & UI", at: 1, icon: "columns" },
    sheet: { section: "View", at: 1 },
  },
  toggleToc: {
    label: "Toggle Table Of Contents",
    description: "Show or hide the document outline",
    key: mod("e", true),
    run: (c) => c.settings.toggle("tocVisible"),
    palette: { prop: "onToggleToc", group: "View & UI", at: 2, icon: "columns" },
    sheet: { section: "View", at: 2, label: "Toggle Outline (ToC)" },
  },
  toggleStatusBar: {
    label: "Toggle Status Bar",
    description: "Toggle bottom information bar",
    key: mod("j"),
    run: (c) => c.settings.toggle("statusBarVisible"),
    palette: { prop: "onToggleStatusBar", group: "View & UI", at: 3, icon: "columns" },
  },
  commandPalette: {
    label: "Command Palette",
    description: "Quick command and file search",
    key: mod("p", true),
    run: (c) => c.panels.set({ paletteOpen: true }),
    sheet: { section: "Global", at: 1 },
  },
  search: {
    label: "Search",
    description: "Find text within the current file",
    key: mod("f"),
    run: (c) => c.panels.openFind(),
    sheet: { section: "Search", at: 1, label: "Find in current file" },
  },
  globalSearch: {
    label: "Global Search",
    description: "Search all recent files and contents",
    key: mod("f", true),
    run: (c) => c.tabs.openSpecial("global-search"),
    palette: { prop: "onOpenGlobalSearch", group: "File", at: 3, icon: "search" },
    sheet: { section: "File Content", at: 4 },
  },
  settings: {
    label: "Settings",
    description: "Configure application behavior",
    key: mod(","),
    run: (c) => c.tabs.openSpecial("settings"),
    palette: { prop: "onOpenSettings", group: "Preferences", at: 1, icon: "settings" },
    sheet: { section: "Global", at: 2 },
  },
  help: {
    label: "Help",
    description: "View all keyboard shortcuts",
    key: mod("/"),
    run: (c) => c.panels.set({ helpOpen: true }),
    sheet: { section: "Global", at: 3, label: "Shortcut Help" },
  },
  zoomIn: {
    label: "Zoom In",
    description: "Increase editor font size",
    key: mod("="),
    run: (c) => c.settings.zoomIn(),
    sheet: { section: "View", at: 4, label: "Increase Font Size", keys: ["⌘", "+"] },
  },
  zoomOut: {
    label: "Zoom Out",
    description: "Decrease editor font size",
    key: mod("-"),
    run: (c) => c.settings.zoomOut(),
    sheet: { section: "View", at: 5, label: "Decrease Font Size" },
  },
  zoomReset: {
    label: "Zoom Reset",
    description: "Reset font size to default",
    key: mod("0"),
    run: (c) => c.settings.zoomReset(),
  },
  prevTab: {
    label: "Previous Tab",
    description: "Switch to the previous open tab",
    key: mod("["),
    fixedKey: metaBracket("[", "BracketLeft"),
    run: (c) => c.tabs.previous(),
    sheet: { section: "Global", at: 4 },
  },
  nextTab: {
    label: "Next Tab",
    description: "Switch to the next open tab",
    key: mod("]"),
    fixedKey: metaBracket("]", "BracketRight"),
    run: (c) => c.tabs.next(),
    sheet: { section: "Global", at: 5 },
  },
  zen: {
    fixedKey: (e) => (e.ctrlKey || e.metaKey) && e.altKey && (e.key.toLowerCase() === "z" || e.code === "KeyZ"),
    run: (c) => c.settings.toggle("zenMode"),
    palette: {
      prop: "onToggleZenMode", group: "View & UI", at: 4, label: "Toggle Zen Mode", hint: "Cmd+Alt+Z", icon: "maximize" },
    sheet: { section: "View", at: 3, label: "Zen Mode", keys: ["⌘", "⌥", "Z"] },
  },
  escape: {
    fixedKey: (e) => e.key === "Escape",
    run: (c) => c.panels.escape(c.settings.get().zenMode, () => c.settings.update({ zenMode: false })),
  },
  typewriterMode: {
    run: (c) => c.settings.toggle("isTypewriterMode"),
    palette: {
      prop: "onToggleTypewriterMode",
      group: "View & UI",
      at: 5,
      label: "Typewriter Mode",
      icon: "type",
      badge: (s) => (s.isTypewriterMode ? "Active" : undefined),
    },
  },
  // Listed in the palette; the backlinks panel does not exist yet.
  toggleBacklinks: {
    run: () => {},
    palette: { prop: "onToggleBacklinks", group: "View & UI", at: 6, label: "Toggle Backlinks", icon: "layers" },
  },
  toggleGitDashboard: {
    run: (c) => c.panels.toggleGitPanel(),
    palette: {
      prop: "onToggleGitDashboard", group: "View & UI", at: 7, label: "Toggle Git Dashboard", icon: "branch" },
  },
  openGitActions: {
    run: (c) => c.git.openDialog(),
    palette: { prop: "onOpenGitActions", group: "Git", at: 1, label: "Open Git Actions", icon: "branch" },
  },
  refreshGit: {
    run: (c) => void c.git.refreshGit(),
    palette: { prop: "onRefreshGit", group: "Git", at: 2, label: "Refresh Git Status", icon: "refresh" },
  },
  toggleGraph: {
    run: (c) => c.panels.toggleGraph(),
    palette: { prop: "onToggleGraph", group: "Workspace", at: 1, label: "Open Knowledge Graph", icon: "refresh" },
  },
  openWorkspace: {
    run: (c) => void c.workspaces.open(),
    palette: { prop: "onOpenWorkspace", group: "Workspace", at: 2, label: "Open Workspace...", icon: "folder-open" },
  },
  createWorkspace: {
    run: (c) => void c.workspaces.create(),
    palette: {
      prop: "onCreateWorkspace", group: "Workspace", at: 3, label: "Create Workspace...", icon: "folder-plus" },
  },
  addFolderToWorkspace: {
    run: (c) => void c.workspaces.addFolder(),
    palette: {
      prop: "onAddFolderToWorkspace", group: "Workspace", at: 4, label: "Add Folder to Workspace...", icon: "layers", when: (s) => s.hasWorkspace },
  },
  closeWorkspace: {
    run: (c) => void c.workspaces.close(),
    palette: {
      prop: "onCloseWorkspace", group: "Workspace", at: 5, label: "Close Workspace", icon: "folder-minus", when: (s) => s.hasWorkspace },
  },
  updateCheck: {
    run: (c) => c.panels.set({ updateOpen: true }),
    palette: {
      prop: "onUpdateCheck", group: "Preferences", at: 2, label: "Check for Updates...", icon: "file-down" },
  },
  bold: { sheet: formatting(1, "Bold", "b") },
  italic: { sheet: formatting(2, "Italic", "i") },
  inlineCode: { sheet: formatting(3, "Inline Code", "e") },
  link: { sheet: formatting(4, "Link", "k") },
} satisfies Record<string, Action>;

export type ActionName = keyof typeof ACTIONS;

// The actions the user can bind, in table order.
export type BindableAction = {
  [K in ActionName]: (typeof ACTIONS)[K] extends { key: Keybinding } ? K : never;
}[ActionName];

const table = ACTIONS as Record<ActionName, Action>;
export const actionList: [ActionName, Action][] = Object.entries(table) as [ActionName, Action][];

export const action = (name: string): Action | undefined =>
  Object.prototype.hasOwnProperty.call(table, name) ? table[name as ActionName] : undefined;

// Runs an action; false when it had nothing to do.
export function runAction(name: ActionName, c: ActionContext): boolean {
  const run = table[name].run;
  if (!run) return false;
  return run(c) !== false;
}

const sheetKeys = (k: Keybinding): string[] => ["⌘", ...(k.shift ? ["⇧"] : []), k.key.toUpperCase()];

// The shortcut sheet's sections and rows (label, keys), in the sheet's fixed order.
export function sheetSections(): { title: string; rows: [string, string[]][] }[] {
  return SHEET_SECTIONS.map((title) => ({
    title,
    rows: actionList
      .flatMap(([, a]) => (a.sheet?.section === title ? [{ ...a.sheet, label: a.sheet.label ?? a.label!, keys: a.sheet.keys ?? sheetKeys(a.key!) }] : []))
      .sort((a, b) => a.at - b.at)
      .map((r): [string, string[]] => [r.label, r.keys]),
  }));
}
