// The page's stores, made once at start and wired to each other and to the platform.
import {
  ask,
  documentDir,
  homeDir,
  invoke,
  join,
  message,
  onCloseRequested,
  openDialog,
  saveDialog,
  type Unlisten,
} from "../platform";
import type { ActionContext } from "./actions";
import { DocumentStore } from "./documents";
import { DocumentView } from "./documentView";
import { GitStore } from "./git";
import { PanelsStore } from "./panels";
import { SettingsStore } from "./settings";
import { heldText } from "../lib/lineEnds";
import type { FileSnapshot } from "../platform/commands";
import type { DiskState } from "./saveGuard";
import { KEYS, readBool, settingsFromStorage, type KeyValueStore } from "./storage";
import { makeUntitledTab } from "./tabRecord";
import { TabsStore } from "./tabs";
import { initialTabs, parseStoredTabs } from "./tabStorage";
import { WorkspaceStore } from "./workspaces";

export type Page = ActionContext & {
  view: DocumentView;
  storage: Storage;
  // The file an older version kept open, to be opened once the page runs.
  legacyPath: string | null;
  // What the page finishes before the window closes (hooks/usePersistence).
  onCloseRequested: (handler: () => Promise<boolean | void> | boolean | void) => Unlisten;
};

// The files the stored tabs name, as they are now (one snapshot each, in no order): read
// before the first screen, so that no restored tab shows a text its file no longer holds.
// A file that cannot be looked at is left out, and all are when the answer takes longer
// than `limitMs` (a hung mount): the first outside-change check sees to them.
export function storedFiles(storage: KeyValueStore = localStorage, limitMs = 3000): Promise<FileSnapshot[]> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve([]), limitMs);
    void snapshotsOfStored(storage).then((files) => {
      clearTimeout(timer);
      resolve(files);
    });
  });
}

async function snapshotsOfStored(storage: KeyValueStore): Promise<FileSnapshot[]> {
  const paths = [
    ...new Set(
      parseStoredTabs(storage.getItem(KEYS.openFiles))
        .filter((t) => t.kind === "note" && t.path)
        .map((t) => t.path!),
    ),
  ];
  if (paths.length === 0) return [];
  try {
    return await invoke("file_snapshots", { paths });
  } catch {
    // one failing path fails the whole call: each on its own
    const one = async (path: string): Promise<FileSnapshot[]> => {
      try {
        return await invoke("file_snapshots", { paths: [path] });
      } catch {
        return [];
      }
    };
    return (await Promise.all(paths.map(one))).flat();
  }
}

export function createPage(storage: Storage = localStorage, files: FileSnapshot[] = []): Page {
  const settings = new SettingsStore(settingsFromStorage(storage), storage);
  const atStart = new Map(files.map((f) => [f.path, f]));
  const held = (path: string): DiskState | undefined => {
    const f = atStart.get(path);
    return f && typeof f.content === "string" ? { ...f, content: heldText(f.content).text } : f;
  };
  const init = initialTabs(storage, Date.now(), held);
  // The stores below call each other only after all are made.
  const tabs: TabsStore = new TabsStore(init.state, {
    now: Date.now,
    onLeave: (t) => documents.saveOnLeave(t),
    focusEditor: (caret, line) => view.focusEditor(caret, line),
  });
  // the files' line ends, for their saves
  for (const f of atStart.values()) tabs.heldSnapshot(f);
  const view = new DocumentView(tabs, () => settings.get().fontSize);
  const git = new GitStore({
    getProvider: () => settings.get().gitProvider,
    setProvider: (gitProvider) => settings.update({ gitProvider }),
    getCurrentPath: () => tabs.activeDocument()?.path ?? null,
  });
  const documents: DocumentStore = new DocumentStore({
    invoke,
    openDialog,
    saveDialog,
    ask,
    message,
    saveFolders: [documentDir, homeDir],
    join,
    tabs,
    autoSaveEnabled: () => settings.get().autoSaveEnabled,
    addRecentFile: settings.addRecentFile,
    refreshGit: git.refreshGit,
    focusEditor: view.focusEditor,
    now: Date.now,
  });
  const workspaces = new WorkspaceStore({
    invoke,
    openDialog,
    message,
    tabs,
    settleAll: documents.settleAll,
    settings: settings.get,
    updateSettings: settings.update,
    addRecentWorkspace: settings.addRecentWorkspace,
    sidebarTab: () => storage.getItem(KEYS.sidebarTab),
  });
  return {
    tabs,
    documents,
    workspaces,
    settings,
    panels: new PanelsStore(),
    git,
    view,
    storage,
    legacyPath: init.legacyPath,
    onCloseRequested,
  };
}

// Start-up once the page is drawn: the first preview, the legacy file, the settings file.
export function startPage({ view, documents, tabs, settings, storage, legacyPath }: Page): void {
  view.renderActive();
  if (legacyPath)
    void documents.openLegacy(legacyPath, () => {
      storage.removeItem(KEYS.currentFile);
      if (!readBool(storage, KEYS.showWelcome, true)) tabs.show({ tabs: [makeUntitledTab(Date.now())], active: 0 });
    });
  invoke("load_user_settings", {}).then(
    (text) => settings.applyFile(text),
    (e) => settings.applyFile(null, e),
  );
}
