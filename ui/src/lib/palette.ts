// The command palette's entries: groups, labels, hints and when each is shown. The
// command-menu widget does the filtering and keys; every entry runs one App callback.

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

export function paletteGroups(p: PaletteContext): PaletteGroup[] {
  const maybe = (fn: (() => void) | undefined, shown: boolean, entry: Omit<PaletteEntry, "run">): PaletteEntry[] =>
    fn && shown ? [{ ...entry, run: fn }] : [];
  return [
    {
      heading: "File",
      entries: [
        { label: "New File", hint: "Cmd+N", icon: "file-plus", run: p.onNewFile },
        { label: "Open File...", hint: "Cmd+O", icon: "file-up", run: p.onOpenFile },
        { label: "Global Search", hint: "Cmd+Shift+F", icon: "search", run: p.onOpenGlobalSearch },
        { label: "Save File", hint: "Cmd+S", icon: "file-down", run: p.onSaveFile },
      ],
    },
    {
      heading: "View & UI",
      entries: [
        { label: "Toggle Preview", hint: "Cmd+P", icon: "columns", run: p.onTogglePreview },
        { label: "Toggle Table Of Contents", hint: "Cmd+Shift+E", icon: "columns", run: p.onToggleToc },
        { label: "Toggle Status Bar", hint: "Cmd+J", icon: "columns", run: p.onToggleStatusBar },
        { label: "Toggle Zen Mode", hint: "Cmd+Alt+Z", icon: "maximize", run: p.onToggleZenMode },
        {
          label: "Typewriter Mode",
          badge: p.isTypewriterMode ? "Active" : undefined,
          icon: "type",
          run: p.onToggleTypewriterMode,
        },
        { label: "Toggle Backlinks", icon: "layers", run: p.onToggleBacklinks },
        { label: "Toggle Git Dashboard", icon: "branch", run: p.onToggleGitDashboard },
      ],
    },
    {
      heading: "Git",
      entries: [
        { label: "Open Git Actions", icon: "branch", run: p.onOpenGitActions },
        { label: "Refresh Git Status", icon: "refresh", run: p.onRefreshGit },
      ],
    },
    {
      heading: "Workspace",
      entries: [
        { label: "Open Knowledge Graph", icon: "refresh", run: p.onToggleGraph },
        ...maybe(p.onOpenWorkspace, true, { label: "Open Workspace...", icon: "folder-open" }),
        ...maybe(p.onCreateWorkspace, true, { label: "Create Workspace...", icon: "folder-plus" }),
        ...maybe(p.onAddFolderToWorkspace, p.hasWorkspace, { label: "Add Folder to Workspace...", icon: "layers" }),
        ...maybe(p.onCloseWorkspace, p.hasWorkspace, { label: "Close Workspace", icon: "folder-minus" }),
      ],
    },
    {
      heading: "Preferences",
      entries: [
        { label: "Settings", hint: "Cmd+,", icon: "settings", run: p.onOpenSettings },
        { label: "Check for Updates...", icon: "file-down", run: p.onUpdateCheck },
      ],
    },
  ];
}
