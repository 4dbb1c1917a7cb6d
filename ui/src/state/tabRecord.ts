// The tab record: one open document or special view, how each kind is made, and its
// caption in the tab bar.
export type Selection = { start: number; end: number };

export type OpenFileTab = {
  id: string;
  path: string | null;
  content: string;
  lastSavedContent: string;
  hasUnsavedChanges: boolean;
  isMissingOnDisk?: boolean;
  // Its file changed on disk under unsaved text and the user has not decided yet:
  // autosave leaves it alone.
  isChangedOnDisk?: boolean;
  selection: Selection;
  activeLine: number;
  isSettings?: boolean;
  isWelcome?: boolean;
  isGlobalSearch?: boolean;
};

export type SpecialKind = "settings" | "welcome" | "global-search";

export const isSpecial = (t: OpenFileTab | undefined | null): boolean =>
  !!t && (t.isSettings === true || t.isWelcome === true || t.isGlobalSearch === true);

export function makeSpecialTab(kind: SpecialKind): OpenFileTab {
  const tab: OpenFileTab = {
    id: kind,
    path: null,
    content: "",
    lastSavedContent: "",
    hasUnsavedChanges: false,
    selection: { start: 0, end: 0 },
    activeLine: 0,
  };
  if (kind === "settings") tab.isSettings = true;
  else if (kind === "welcome") tab.isWelcome = true;
  else tab.isGlobalSearch = true;
  return tab;
}

export function makeUntitledTab(now: number): OpenFileTab {
  return {
    id: "untitled-" + now,
    path: null,
    content: "",
    lastSavedContent: "",
    hasUnsavedChanges: false,
    isMissingOnDisk: false,
    selection: { start: 0, end: 0 },
    activeLine: 0,
  };
}

export function makeFileTab(path: string, text: string, activeLine = 0, selection?: Selection): OpenFileTab {
  return {
    id: path,
    path,
    content: text,
    lastSavedContent: text,
    hasUnsavedChanges: false,
    isMissingOnDisk: false,
    selection: selection ?? { start: 0, end: 0 },
    activeLine,
  };
}

export const tabCaption = (t: OpenFileTab): string => {
  if (t.isSettings) return "Settings";
  if (t.isWelcome) return "Welcome";
  if (t.isGlobalSearch) return "Search";
  if (!t.path) return "Untitled";
  const parts = t.path.split(/[\\/]/);
  return parts[parts.length - 1];
};
