// The tab record: one open document or special view, how each kind is made, and its
// caption in the tab bar.
export type Selection = { start: number; end: number };

// A selection read back from storage or a session; anything else is the text's start.
export function storedSelection(v: unknown): Selection {
  const s = v as Selection | null | undefined;
  return s && typeof s.start === "number" && typeof s.end === "number" ? s : { start: 0, end: 0 };
}

// What a tab shows: a note (a file, or an untitled document) or one of the special views.
// A special tab's id is its kind, so that each is open at most once.
export type SpecialKind = "settings" | "welcome" | "global-search";
export type TabKind = "note" | SpecialKind;

export type OpenFileTab = {
  id: string;
  kind: TabKind;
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
};

export const isSpecial = (t: OpenFileTab | undefined | null): boolean => !!t && t.kind !== "note";

export function makeSpecialTab(kind: SpecialKind): OpenFileTab {
  return {
    id: kind,
    kind,
    path: null,
    content: "",
    lastSavedContent: "",
    hasUnsavedChanges: false,
    selection: { start: 0, end: 0 },
    activeLine: 0,
  };
}

export function makeUntitledTab(now: number): OpenFileTab {
  return {
    id: "untitled-" + now,
    kind: "note",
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
    kind: "note",
    path,
    content: text,
    lastSavedContent: text,
    hasUnsavedChanges: false,
    isMissingOnDisk: false,
    selection: selection ?? { start: 0, end: 0 },
    activeLine,
  };
}

const SPECIAL_CAPTIONS: Record<SpecialKind, string> = { settings: "Settings", welcome: "Welcome", "global-search": "Search" };

export const tabCaption = (t: OpenFileTab): string => {
  if (t.kind !== "note") return SPECIAL_CAPTIONS[t.kind];
  if (!t.path) return "Untitled";
  const parts = t.path.split(/[\\/]/);
  return parts[parts.length - 1];
};
