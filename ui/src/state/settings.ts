// The user's settings as the page holds them: read from page storage at start, laid over
// by the settings file once it is read, changed by the views and actions. When they are
// written back (page storage and the settings file) is hooks/usePersistence's choice.
import { clampEditorShare, clampSidebarWidth, FONT_SIZE_DEFAULT, FONT_SIZE_MAX, FONT_SIZE_MIN } from "../lib/settings";
import { invoke as platformInvoke, type Invoke } from "../platform";
import { defaultKeybindings, type Keybinding } from "./keybindings";
import {
  addRecent,
  KEYS,
  mergeSettingsFile,
  serializeSettings,
  storageEntries,
  type KeyValueStore,
  type UserSettings,
} from "./storage";
import { Store } from "./store";


export type Toggle =
  | "previewVisible"
  | "tocVisible"
  | "statusBarVisible"
  | "zenMode"
  | "isTypewriterMode"
  | "autoSaveEnabled"
  | "keyHelperEnabled"
  | "showWelcomeOnStartup";
export type SettingsPatch = Partial<UserSettings> | ((s: UserSettings) => Partial<UserSettings>);

export class SettingsStore extends Store<UserSettings> {
  // True once the settings file was read (or failed to read): only then is it written.
  loaded = false;
  // The text last written to page storage for each key, so only changes are written.
  private written = new Map<string, string>();

  constructor(
    initial: UserSettings,
    private storage: KeyValueStore,
    private invoke: Invoke = platformInvoke,
  ) {
    super(initial);
  }

  get = (): UserSettings => this.state;

  update = (patch: SettingsPatch): void => {
    const s = this.state;
    this.setState({ ...s, ...(typeof patch === "function" ? patch(s) : patch) });
  };

  toggle = (key: Toggle): void => this.update((s) => ({ [key]: !s[key] }));

  zoom = (fn: (px: number) => number): void =>
    this.update((s) => ({ fontSize: Math.min(FONT_SIZE_MAX, Math.max(FONT_SIZE_MIN, fn(s.fontSize))) }));
  zoomIn = (): void => this.zoom((px) => px + 2);
  zoomOut = (): void => this.zoom((px) => px - 2);
  zoomReset = (): void => this.zoom(() => FONT_SIZE_DEFAULT);

  addRecentFile = (path: string): void => this.update((s) => ({ recentFiles: addRecent(s.recentFiles, path) }));
  addRecentWorkspace = (path: string): void =>
    this.update((s) => ({ recentWorkspaces: addRecent(s.recentWorkspaces, path) }));

  // Clearing removes the stored list at once.
  clearRecentFiles = (): void => {
    this.storage.removeItem(KEYS.recentFiles);
    this.written.delete(KEYS.recentFiles);
    this.update({ recentFiles: [] });
  };

  // Writes the settings page storage keeps that changed since the last write.
  writeStorage = (): void => {
    for (const [k, v] of storageEntries(this.state)) {
      if (this.written.get(k) === v) continue;
      this.written.set(k, v);
      try {
        this.storage.setItem(k, v);
      } catch (e) {
        console.error("Failed to write page storage:", e);
      }
    }
  };

  // Writes the whole settings file; a failure goes to the console.
  writeFile = (): void => {
    this.invoke("save_user_settings", { settings: serializeSettings(this.state) }).catch((e) =>
      console.error("Failed to save settings:", e),
    );
  };

  // Line numbers are stored only when the settings view changes them.
  toggleLineNumbers = (): void =>
    this.update((s) => {
      this.storage.setItem(KEYS.lineNumbers, String(!s.showLineNumbers));
      return { showLineNumbers: !s.showLineNumbers };
    });

  setKeybinding = (id: string, b: Keybinding): void =>
    this.update((s) => ({ keybindings: { ...s.keybindings, [id]: b } }));
  resetKeybindings = (): void => this.update({ keybindings: defaultKeybindings() });

  resizeSidebar = (d: number): void => this.update((s) => ({ tocWidth: clampSidebarWidth(s.tocWidth + d) }));
  resizeSplit = (d: number, windowWidth: number): void =>
    this.update((s) => {
      const total = windowWidth - (s.tocVisible ? s.tocWidth : 0);
      const pct = (((total * s.editorWidthPct) / 100 + d) / total) * 100;
      return { editorWidthPct: clampEditorShare(pct) };
    });

  // The settings file's text (or the failure to read it): its fields win over page storage.
  applyFile = (text: string | null, readError?: unknown): void => {
    if (text === null) {
      console.error("Failed to load settings file:", readError);
      this.loaded = true;
      return;
    }
    const r = mergeSettingsFile(this.state, text);
    if (r.error) console.error("Failed to parse settings file:", r.error);
    if (r.ignored.length) console.warn("Ignored settings of the wrong type:", r.ignored.join(", "));
    this.loaded = true;
    this.setState(r.settings);
  };
}
