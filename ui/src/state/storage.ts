// Page storage: every key the page keeps, their text forms, and the settings record
// that is also written to the settings file.
import { clampEditorShare, clampSidebarWidth, FONT_SIZE_DEFAULT } from "../lib/settings";
import { defaultKeybindings, keybindingsFromStorage, mergeKeybindings, type Keybindings } from "./keybindings";

export const KEYS = {
  openFiles: "vellora-open-files",
  activeFileIndex: "vellora-active-file-index",
  preview: "vellora-preview",
  toc: "vellora-toc",
  statusBar: "vellora-statusbar",
  currentFile: "vellora-current-file",
  font: "vellora-font",
  recentFiles: "vellora-recent-files",
  recentWorkspaces: "vellora-recent-workspaces",
  tocWidth: "vellora-toc-width",
  editorWidthPct: "vellora-editor-width-pct",
  typewriterMode: "vellora-typewriter-mode",
  theme: "vellora-theme",
  autosave: "vellora-autosave",
  lineNumbers: "vellora-line-numbers",
  keyHelper: "vellora-key-helper",
  autosaveInterval: "vellora-autosave-interval",
  showWelcome: "vellora-show-welcome",
  keybindings: "vellora-keybindings",
  gitProvider: "vellora-git-provider",
  sidebarTab: "vellora-sidebar-tab",
} as const;

export type KeyValueStore = Pick<Storage, "getItem" | "setItem" | "removeItem">;

export function readBool(store: KeyValueStore, key: string, def: boolean): boolean {
  const v = store.getItem(key);
  return v === null ? def : v === "true";
}

export function readInt(store: KeyValueStore, key: string, def: number): number {
  const v = store.getItem(key);
  if (v === null || v.trim() === "") return def;
  const n = parseInt(v, 10);
  return Number.isFinite(n) ? n : def;
}

export function readNumber(store: KeyValueStore, key: string, def: number): number {
  const v = store.getItem(key);
  if (v === null || v.trim() === "") return def;
  const n = parseFloat(v);
  return Number.isFinite(n) ? n : def;
}

export function readJson<T>(store: KeyValueStore, key: string, def: T, valid: (v: unknown) => boolean): T {
  const v = store.getItem(key);
  if (v === null) return def;
  try {
    const parsed = JSON.parse(v);
    return valid(parsed) ? (parsed as T) : def;
  } catch {
    return def;
  }
}

export const isStringArray = (v: unknown): v is string[] => Array.isArray(v) && v.every((s) => typeof s === "string");

export type GitProviderId = "system" | "builtin";
export const parseGitProvider = (v: unknown): GitProviderId => (v === "builtin" ? "builtin" : "system");

export type UserSettings = {
  theme: string;
  fontSize: number;
  previewVisible: boolean;
  tocVisible: boolean;
  statusBarVisible: boolean;
  zenMode: boolean;
  isTypewriterMode: boolean;
  autoSaveEnabled: boolean;
  autoSaveInterval: number;
  showLineNumbers: boolean;
  keyHelperEnabled: boolean;
  showWelcomeOnStartup: boolean;
  gitProvider: GitProviderId;
  keybindings: Keybindings;
  tocWidth: number;
  editorWidthPct: number;
  recentFiles: string[];
  recentWorkspaces: string[];
};

// Each field of the settings record with the kind of value the file may hold for it;
// its order is the settings file's field order.
const KIND: Record<keyof UserSettings, "string" | "number" | "boolean" | "list" | "any"> = {
  theme: "string",
  fontSize: "number",
  previewVisible: "boolean",
  tocVisible: "boolean",
  statusBarVisible: "boolean",
  zenMode: "boolean",
  isTypewriterMode: "boolean",
  autoSaveEnabled: "boolean",
  autoSaveInterval: "number",
  showLineNumbers: "boolean",
  keyHelperEnabled: "boolean",
  showWelcomeOnStartup: "boolean",
  gitProvider: "any",
  keybindings: "any",
  tocWidth: "number",
  editorWidthPct: "number",
  recentFiles: "list",
  recentWorkspaces: "list",
};

export const SETTINGS_FIELDS = Object.keys(KIND) as (keyof UserSettings)[];

export function defaultSettings(): UserSettings {
  return {
    theme: "vell",
    fontSize: FONT_SIZE_DEFAULT,
    previewVisible: true,
    tocVisible: true,
    statusBarVisible: true,
    zenMode: false,
    isTypewriterMode: false,
    autoSaveEnabled: true,
    autoSaveInterval: 10,
    showLineNumbers: false,
    keyHelperEnabled: true,
    showWelcomeOnStartup: true,
    gitProvider: "system",
    keybindings: defaultKeybindings(),
    tocWidth: 256,
    editorWidthPct: 50,
    recentFiles: [],
    recentWorkspaces: [],
  };
}

export function settingsFromStorage(store: KeyValueStore): UserSettings {
  const d = defaultSettings();
  return {
    theme: store.getItem(KEYS.theme) ?? d.theme,
    fontSize: readInt(store, KEYS.font, d.fontSize),
    previewVisible: readBool(store, KEYS.preview, d.previewVisible),
    tocVisible: readBool(store, KEYS.toc, d.tocVisible),
    statusBarVisible: readBool(store, KEYS.statusBar, d.statusBarVisible),
    zenMode: false,
    isTypewriterMode: readBool(store, KEYS.typewriterMode, d.isTypewriterMode),
    autoSaveEnabled: readBool(store, KEYS.autosave, d.autoSaveEnabled),
    autoSaveInterval: readInt(store, KEYS.autosaveInterval, d.autoSaveInterval),
    showLineNumbers: readBool(store, KEYS.lineNumbers, d.showLineNumbers),
    keyHelperEnabled: readBool(store, KEYS.keyHelper, d.keyHelperEnabled),
    showWelcomeOnStartup: readBool(store, KEYS.showWelcome, d.showWelcomeOnStartup),
    gitProvider: parseGitProvider(store.getItem(KEYS.gitProvider)),
    keybindings: keybindingsFromStorage(store.getItem(KEYS.keybindings)),
    tocWidth: clampSidebarWidth(readInt(store, KEYS.tocWidth, d.tocWidth)),
    editorWidthPct: clampEditorShare(readNumber(store, KEYS.editorWidthPct, d.editorWidthPct)),
    recentFiles: readJson(store, KEYS.recentFiles, d.recentFiles, isStringArray),
    recentWorkspaces: readJson(store, KEYS.recentWorkspaces, d.recentWorkspaces, isStringArray),
  };
}

// The text form of each setting that page storage keeps on every change. Line
// numbers and typewriter mode are missing on purpose: the one is written only by the
// settings view, the other never; zen mode lives in the settings file only.
export function storageEntries(s: UserSettings): [string, string][] {
  return [
    [KEYS.theme, s.theme],
    [KEYS.font, String(s.fontSize)],
    [KEYS.preview, String(s.previewVisible)],
    [KEYS.toc, String(s.tocVisible)],
    [KEYS.statusBar, String(s.statusBarVisible)],
    [KEYS.autosave, String(s.autoSaveEnabled)],
    [KEYS.autosaveInterval, String(s.autoSaveInterval)],
    [KEYS.keyHelper, String(s.keyHelperEnabled)],
    [KEYS.showWelcome, String(s.showWelcomeOnStartup)],
    [KEYS.gitProvider, s.gitProvider],
    [KEYS.keybindings, JSON.stringify(s.keybindings)],
    [KEYS.tocWidth, String(s.tocWidth)],
    [KEYS.editorWidthPct, String(s.editorWidthPct)],
    [KEYS.recentFiles, JSON.stringify(s.recentFiles)],
    [KEYS.recentWorkspaces, JSON.stringify(s.recentWorkspaces)],
  ];
}

export function serializeSettings(s: UserSettings): string {
  const ordered: Record<string, unknown> = {};
  for (const f of SETTINGS_FIELDS) ordered[f] = s[f];
  return JSON.stringify(ordered, null, 2);
}


function fits(kind: string, v: unknown): boolean {
  if (kind === "number") return typeof v === "number" && Number.isFinite(v);
  if (kind === "list") return isStringArray(v);
  if (kind === "any") return true;
  return typeof v === kind;
}

export type MergeResult = { settings: UserSettings; error?: unknown; ignored: string[] };

// The settings file's fields win over the values from page storage; a field of the
// wrong type is ignored (it would break the views) and reported. When the file holds
// nothing new the answer is `current` itself, so the caller sees no change to save.
export function mergeSettingsFile(current: UserSettings, text: string): MergeResult {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    return { settings: current, error, ignored: [] };
  }
  if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return { settings: current, ignored: [] };
  const file = parsed as Record<string, unknown>;
  const next: UserSettings = { ...current };
  const ignored: string[] = [];
  const target = next as Record<string, unknown>;
  for (const f of SETTINGS_FIELDS) {
    if (!(f in file)) continue;
    const v = file[f];
    if (!fits(KIND[f], v)) {
      ignored.push(f);
      continue;
    }
    if (f === "gitProvider") next.gitProvider = parseGitProvider(v);
    else if (f === "keybindings") next.keybindings = mergeKeybindings(current.keybindings, v);
    else if (f === "tocWidth") next.tocWidth = clampSidebarWidth(v as number);
    else if (f === "editorWidthPct") next.editorWidthPct = clampEditorShare(v as number);
    else target[f] = v;
  }
  const changed = SETTINGS_FIELDS.some((f) => JSON.stringify(next[f]) !== JSON.stringify(current[f]));
  return { settings: changed ? next : current, ignored };
}

export function addRecent(list: string[], path: string, max = 10): string[] {
  return [path, ...list.filter((p) => p !== path)].slice(0, max);
}

// A browser timer holds at most 2^31 - 1 ms; a longer period would fire at once.
export const MAX_TIMER_MS = 2147483647;
export function autosavePeriodMs(seconds: number): number {
  const ms = seconds * 1000;
  if (!Number.isFinite(ms) || ms <= 0) return 1000;
  return Math.min(ms, MAX_TIMER_MS);
}
