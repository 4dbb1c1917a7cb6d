// The command palette's entries, from the action table (state/actions): groups, labels,
// hints and when each is shown. The command-menu widget does the filtering and keys;
// every entry runs one of the palette's callbacks.
import { actionList, PALETTE_GROUPS, runAction, type ActionContext } from "./actions";
import type { Keybinding } from "./keybindings";

export type PaletteIcon =
  | "file-plus"
  | "file-up"
  | "search"
  | "file-down"
  | "columns"
  | "maximize"
  | "type"
  | "layers"
  | "branch"
  | "refresh"
  | "folder-open"
  | "folder-plus"
  | "folder-minus"
  | "settings";

// The palette's callbacks; an entry whose callback is missing is not listed.
export type PaletteActions = {
  onNewFile: () => void;
  onOpenFile: () => void;
  onOpenGlobalSearch: () => void;
  onSaveFile: () => void;
  onTogglePreview: () => void;
  onToggleToc: () => void;
  onToggleStatusBar: () => void;
  onToggleZenMode: () => void;
  onToggleTypewriterMode: () => void;
  onToggleBacklinks: () => void;
  onToggleGitDashboard: () => void;
  onOpenGitActions: () => void;
  onRefreshGit: () => void;
  onToggleGraph: () => void;
  onOpenWorkspace?: () => void;
  onCreateWorkspace?: () => void;
  onAddFolderToWorkspace?: () => void;
  onCloseWorkspace?: () => void;
  onOpenSettings: () => void;
  onUpdateCheck: () => void;
};

export type PaletteEntry = {
  label: string;
  hint?: string;
  badge?: string;
  icon: PaletteIcon;
  run: () => void;
};

export type PaletteGroup = { heading: string; entries: PaletteEntry[] };

export type PaletteContext = PaletteActions & { hasWorkspace: boolean; isTypewriterMode: boolean };

// The text the widget scores: everything the entry shows, label then hint or badge.
export const searchText = (e: PaletteEntry): string => e.label + (e.hint ?? "") + (e.badge ?? "");

// The palette writes every default key the macOS way, on every system.
const keyHint = (k: Keybinding): string => "Cmd+" + (k.shift ? "Shift+" : "") + k.key.toUpperCase();

export function paletteGroups(p: PaletteContext): PaletteGroup[] {
  return PALETTE_GROUPS.map((heading) => ({
    heading,
    entries: actionList
      .flatMap(([, a]) => {
        const e = a.palette;
        const run = e && p[e.prop];
        if (!e || e.group !== heading || !run || (e.when && !e.when(p))) return [];
        const entry: PaletteEntry & { at: number } = { at: e.at, label: e.label ?? a.label!, icon: e.icon, run };
        const hint = e.hint ?? (a.key && keyHint(a.key));
        if (hint) entry.hint = hint;
        if (e.badge) entry.badge = e.badge(p);
        return [entry];
      })
      .sort((a, b) => a.at - b.at)
      .map(({ at: _at, ...entry }) => entry),
  }));
}

// The palette's callbacks, each running its action on the page's stores.
export function paletteActions(c: ActionContext): Required<PaletteActions> {
  const out: Partial<Record<keyof PaletteActions, () => void>> = {};
  for (const [name, a] of actionList) if (a.palette) out[a.palette.prop] = () => void runAction(name, c);
  return out as Required<PaletteActions>;
}
