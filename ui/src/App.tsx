import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import BreadcrumbBar from "./components/BreadcrumbBar";
import Editor from "./components/Editor";
import KeyHelper from "./components/KeyHelper";
import Preview from "./components/Preview";
import Resizer from "./components/Resizer";
import Sidebar from "./components/Sidebar";
import StatusBar from "./components/StatusBar";
import TabBar from "./components/TabBar";
import { findMatches } from "./lib/find";
import { headingTrail, lineOfOffset, lineStartOffset } from "./lib/outline";
import { isMarkdownPath, lastSegment, MARKDOWN_FILTER, normalizePath, parentPath, pathContains } from "./lib/paths";
import { linkAction } from "./lib/sanitize";
import { applyTheme, getColorTheme } from "./lib/themes";
import { windowTitle } from "./lib/title";
import {
  ask,
  CLI_OPEN_EVENT,
  documentDir,
  homeDir,
  invoke,
  join,
  listen,
  message,
  onFileDrop,
  openDialog,
  openUrl,
  saveDialog,
  setTitle,
  showTextContextMenu,
  type Unlisten,
} from "./platform";
import { silentUpdateCheck } from "./platform/updater";
import {
  defaultKeybindings,
  detectMac,
  keyHelperRows,
  resolveShortcut,
  type HeldModifiers,
  type Keybinding,
} from "./state/keybindings";
import {
  addRecent,
  autosavePeriodMs,
  KEYS,
  mergeSettingsFile,
  readBool,
  readInt,
  serializeSettings,
  settingsFromStorage,
  storageEntries,
  type UserSettings,
} from "./state/storage";
import {
  activeAfterClose,
  buildSession,
  bulkSelection,
  isSpecial,
  makeFileTab,
  makeSpecialTab,
  makeUntitledTab,
  parseStoredTabs,
  relativeFolder,
  sessionEntries,
  type BulkKind,
  type OpenFileTab,
  type Selection,
  type SpecialKind,
  TabListWriter,
} from "./state/tabs";
import { GitStore } from "./state/git";
import { useStableCallback } from "./lib/hooks";
import * as Slots from "./views/slots";
import WelcomeScreen from "./components/WelcomeScreen";

type TabsState = { tabs: OpenFileTab[]; active: number };
type FileSnapshot = { path: string; exists: boolean; modifiedMs: number | null; content: string | null };
type WorkspaceFolder = { path: string; relativePath: string };
type Workspace = { name: string; filePath: string; folders: WorkspaceFolder[] };

const FONT_MIN = 12;
const FONT_MAX = 32;
const FONT_DEFAULT = 16;

declare global {
  interface Window {
    __velloraRecordingShortcut?: boolean;
  }
}

// The first tab list, from page storage (start-up steps 3 and 4 without the legacy path).
function initialTabs(): { state: TabsState; legacyPath: string | null } {
  const stored = parseStoredTabs(localStorage.getItem(KEYS.openFiles));
  const showWelcome = readBool(localStorage, KEYS.showWelcome, true);
  const legacy = localStorage.getItem(KEYS.currentFile);
  let tabs = stored;
  let active = readInt(localStorage, KEYS.activeFileIndex, 0);
  if (!tabs[active]) active = 0;
  if (tabs.length === 0) {
    tabs = showWelcome || legacy ? [makeSpecialTab("welcome")] : [makeUntitledTab(Date.now())];
    active = 0;
  } else if (showWelcome && !tabs.some((t) => t.isWelcome)) {
    tabs = [...tabs, makeSpecialTab("welcome")];
    active = tabs.length - 1;
  }
  return { state: { tabs, active }, legacyPath: stored.length === 0 && legacy ? legacy : null };
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export default function App() {
  const isMac = useMemo(() => detectMac(), []);

  // ---- settings -------------------------------------------------------------
  const [settings, setSettings] = useState<UserSettings>(() => settingsFromStorage(localStorage));
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  const settingsLoaded = useRef(false);
  const update = useCallback((patch: Partial<UserSettings> | ((s: UserSettings) => Partial<UserSettings>)) => {
    setSettings((s) => ({ ...s, ...(typeof patch === "function" ? patch(s) : patch) }));
  }, []);

  // ---- tabs -----------------------------------------------------------------
  const init = useMemo(initialTabs, []);
  const [tabsState, setTabsState] = useState<TabsState>(init.state);
  const tabsRef = useRef(tabsState);
  const commitTabs = useCallback((next: TabsState) => {
    tabsRef.current = next;
    setTabsState(next);
  }, []);
  const { tabs, active } = tabsState;
  const activeTab: OpenFileTab | undefined = tabs[active];
  const special = isSpecial(activeTab);
  const documentText = activeTab && !special ? activeTab.content : "";
  const currentFilePath = activeTab && !special ? activeTab.path : null;
  const hasUnsavedChanges = !!activeTab && !special && activeTab.hasUnsavedChanges;
  const activeLine = activeTab && !special ? activeTab.activeLine : 0;

  // ---- derived views state --------------------------------------------------
  const [markdown, setMarkdown] = useState(documentText);
  const [htmlContent, setHtmlContent] = useState("");
  const [breadcrumbs, setBreadcrumbs] = useState<string[]>([]);
  const [workspace, setWorkspace] = useState<Workspace | null>(null);
  const workspaceRef = useRef(workspace);
  workspaceRef.current = workspace;
  // The Git state of the current document's repository; the store's refresh is its writer.
  const gitStore = useMemo(
    () =>
      new GitStore({
        getProvider: () => settingsRef.current.gitProvider,
        setProvider: (gitProvider) => update({ gitProvider }),
        getCurrentPath: () => {
          const t = tabsRef.current.tabs[tabsRef.current.active];
          return t && !isSpecial(t) ? t.path : null;
        },
      }),
    [update],
  );
  const git = useSyncExternalStore(gitStore.subscribe, gitStore.getSnapshot);
  const [searchTerm, setSearchTerm] = useState("");
  const [isSearchVisible, setSearchVisible] = useState(false);
  const [searchIndex, setSearchIndex] = useState(-1);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const [graphShown, setGraphShown] = useState(false);
  const [gitPanelShown, setGitPanelShown] = useState(false);
  const [updateOpen, setUpdateOpen] = useState(false);
  const [gitPanelWidth, setGitPanelWidth] = useState(320);
  const [isUpdateAvailable, setUpdateAvailable] = useState(false);
  const [held, setHeld] = useState<HeldModifiers>({ mod: false, shift: false, alt: false, meta: false });

  const editorRef = useRef<HTMLTextAreaElement | null>(null);
  const previewRef = useRef<HTMLDivElement | null>(null);
  const selectionRef = useRef<Selection>(activeTab?.selection ?? { start: 0, end: 0 });
  const snapshotTimes = useRef(new Map<string, number>());
  const timers = useRef<Record<string, ReturnType<typeof setTimeout> | undefined>>({});
  const restart = (name: string, ms: number, fn: () => void) => {
    clearTimeout(timers.current[name]);
    timers.current[name] = setTimeout(fn, ms);
  };
  const cancel = (name: string) => clearTimeout(timers.current[name]);

  // ---- preview rendering ----------------------------------------------------
  // Only the answer to the newest request is shown, so a render still pending for
  // a document that was left never replaces the one shown now.
  const renderSeq = useRef(0);
  const renderNow = useCallback((text: string) => {
    cancel("preview");
    const id = ++renderSeq.current;
    invoke("parse_markdown", { content: text }).then(
      (html) => {
        if (id === renderSeq.current) setHtmlContent(html);
      },
      (e) => {
        console.error("Failed to parse markdown:", e);
        if (id !== renderSeq.current) return;
        const div = document.createElement("div");
        div.className = "text-red-500";
        div.textContent = "Error parsing markdown: " + errorText(e);
        setHtmlContent(div.outerHTML);
      },
    );
  }, []);

  // Show the active tab of `next`: editor state, outline and preview follow it.
  const showTabs = useCallback(
    (next: TabsState) => {
      commitTabs(next);
      const t = next.tabs[next.active];
      const text = t && !isSpecial(t) ? t.content : "";
      cancel("outline");
      setMarkdown(text);
      selectionRef.current = t && !isSpecial(t) ? { ...t.selection } : { start: 0, end: 0 };
      renderNow(text);
    },
    [commitTabs, renderNow],
  );

  const focusEditor = (caret?: number, scrollLine?: number) => {
    setTimeout(() => {
      const ta = editorRef.current;
      if (!ta) return;
      ta.focus();
      if (caret !== undefined) {
        ta.setSelectionRange(caret, caret);
        selectionRef.current = { start: caret, end: caret };
      }
      if (scrollLine !== undefined) {
        const lh = settingsRef.current.fontSize * 1.6;
        const visible = ta.clientHeight / lh;
        ta.scrollTop = Math.max(0, (scrollLine - visible / 2) * lh);
      }
    }, 50);
  };

  const replaceTab = (id: string, fn: (t: OpenFileTab) => OpenFileTab) => {
    const cur = tabsRef.current;
    const i = cur.tabs.findIndex((t) => t.id === id);
    if (i < 0) return;
    const list = cur.tabs.slice();
    list[i] = fn(list[i]);
    commitTabs({ tabs: list, active: cur.active });
  };

  // ---- recent files ---------------------------------------------------------
  const addRecentFile = (path: string) => update((s) => ({ recentFiles: addRecent(s.recentFiles, path) }));

  // ---- Git ---------------------------------------------------------------------
  // Refreshed at start and for a new document or provider, when the window gains the
  // focus, and 150 ms after the document or its unsaved flag last changed.
  const refreshGit = gitStore.refreshGit;
  useEffect(() => void refreshGit(), [currentFilePath, settings.gitProvider, refreshGit]);
  useEffect(() => {
    const onFocus = () => void refreshGit();
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [refreshGit]);
  useEffect(() => {
    if (!currentFilePath) return;
    restart("git", 150, () => void refreshGit());
    return () => cancel("git");
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [currentFilePath, hasUnsavedChanges, refreshGit]);

  // ---- documents --------------------------------------------------------------
  const newFile = useCallback(() => {
    const cur = tabsRef.current;
    const tabsNext = [...cur.tabs, makeUntitledTab(Date.now())];
    showTabs({ tabs: tabsNext, active: tabsNext.length - 1 });
    focusEditor(0);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [showTabs]);

  const openPaths = useCallback(
    async (path?: string, line?: number) => {
      let paths: string[];
      if (path === undefined) {
        try {
          const r = await openDialog({ multiple: true, directory: false, filters: [MARKDOWN_FILTER] });
          if (!r || (Array.isArray(r) && r.length === 0)) return;
          paths = Array.isArray(r) ? r : [r];
        } catch (e) {
          console.error("Failed to open files:", e);
          return;
        }
      } else paths = [path];
      const useLine = line !== undefined && paths.length === 1;
      const read: OpenFileTab[] = [];
      try {
        for (const p of paths) {
          if (tabsRef.current.tabs.some((t) => t.path === p) || read.some((t) => t.path === p)) continue;
          const text = await invoke("open_file", { path: p });
          read.push(makeFileTab(p, text, useLine ? line! - 1 : 0));
          addRecentFile(p);
        }
      } catch (e) {
        console.error("Failed to open files:", e);
        return;
      }
      // Merge into the tab list as it is now: edits made while reading stay.
      const list = tabsRef.current.tabs.slice();
      let target = -1;
      for (const p of paths) {
        let i = list.findIndex((t) => t.path === p);
        if (i < 0) {
          list.push(read.find((t) => t.path === p)!);
          i = list.length - 1;
        }
        target = i;
      }
      if (target < 0) return;
      const t = list[target];
      if (useLine) t.activeLine = line! - 1;
      showTabs({ tabs: list, active: target });
      if (useLine) focusEditor(lineStartOffset(t.content, line! - 1), line! - 1);
      else focusEditor(0, 0);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [showTabs],
  );
  const openPathsRef = useRef(openPaths);
  openPathsRef.current = openPaths;

  const openInDirectory = async (folder: string) => {
    try {
      const r = await openDialog({ multiple: true, directory: false, defaultPath: folder, filters: [MARKDOWN_FILTER] });
      if (!r) return;
      for (const p of Array.isArray(r) ? r : [r]) await openPaths(p);
    } catch (e) {
      console.error("Failed to open file in directory:", e);
    }
  };

  // Saves one tab's current text; answers the tab's id after the save, or null
  // when nothing was written (dialog cancelled, write failed, special tab).
  const saveTab = useCallback(
    async (id: string): Promise<string | null> => {
      const tab = tabsRef.current.tabs.find((t) => t.id === id);
      if (!tab || isSpecial(tab)) return null;
      const text = tab.content;
      let target = tab.path;
      try {
        if (!target) {
          let defaultPath: string | undefined;
          for (const dir of [documentDir, homeDir]) {
            try {
              const d = await dir();
              if (d) {
                defaultPath = await join(d, "Untitled.md");
                if (defaultPath) break;
              }
            } catch {
              /* try the next folder */
            }
          }
          target = await saveDialog({ filters: [MARKDOWN_FILTER], defaultPath });
          if (!target) return null;
        }
        await invoke("save_file", { path: target, content: text });
      } catch (e) {
        console.error("Failed to save file:", e);
        return null;
      }
      const saved = target;
      replaceTab(tab.id, (t) => ({
        ...t,
        id: saved,
        path: saved,
        lastSavedContent: text,
        hasUnsavedChanges: t.content !== text,
        isMissingOnDisk: false,
      }));
      addRecentFile(saved);
      await refreshGit();
      return saved;
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [refreshGit],
  );

  const saveActive = useCallback(() => {
    const t = tabsRef.current.tabs[tabsRef.current.active];
    if (t) void saveTab(t.id);
  }, [saveTab]);

  const switchTab = useCallback(
    (index: number) => {
      const cur = tabsRef.current;
      if (index < 0 || index >= cur.tabs.length || index === cur.active) return;
      const leaving = cur.tabs[cur.active];
      if (settingsRef.current.autoSaveEnabled && leaving && !isSpecial(leaving) && leaving.hasUnsavedChanges && leaving.path)
        void saveTab(leaving.id);
      showTabs({ tabs: cur.tabs, active: index });
      const t = cur.tabs[index];
      if (!isSpecial(t)) focusEditor(t.selection.start);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [saveTab, showTabs],
  );

  const dropChanges = (id: string) =>
    replaceTab(id, (t) => ({ ...t, content: t.lastSavedContent, hasUnsavedChanges: false }));

  // Asks about one dirty tab: true when it may go (saved, or its changes dropped).
  const settleTab = async (id: string): Promise<string | null> => {
    const tab = tabsRef.current.tabs.find((t) => t.id === id);
    if (!tab || !tab.hasUnsavedChanges || isSpecial(tab)) return id;
    const name = tab.path ? lastSegment(tab.path) || tab.path : "Untitled";
    const yes = await ask(`File "${name}" has unsaved changes. Save before closing?`, {
      title: "Vellora - Unsaved Changes",
      kind: "warning",
    });
    if (!yes) {
      dropChanges(id);
      return id;
    }
    switchTab(tabsRef.current.tabs.findIndex((t) => t.id === id));
    return saveTab(id);
  };

  const welcomeOnly = () => showTabs({ tabs: [makeSpecialTab("welcome")], active: 0 });

  // Removes the tabs with the given ids; `closedIndex` gives the single-close rule.
  const removeTabs = (ids: Set<string>, rule: { closedIndex: number } | { previousActiveId: string; previousIndex: number }) => {
    const cur = tabsRef.current;
    const remaining = cur.tabs.filter((t) => !ids.has(t.id));
    if (remaining.length === cur.tabs.length) return;
    if (remaining.length === 0) return welcomeOnly();
    const activeId = cur.tabs[cur.active]?.id;
    if ("closedIndex" in rule) {
      const next = activeAfterClose(cur.active, rule.closedIndex, remaining.length);
      if (rule.closedIndex === cur.active) showTabs({ tabs: remaining, active: next });
      else commitTabs({ tabs: remaining, active: next });
      return;
    }
    let next = remaining.findIndex((t) => t.id === rule.previousActiveId);
    if (next < 0) next = Math.min(rule.previousIndex, remaining.length - 1);
    if (remaining[next]?.id === activeId) commitTabs({ tabs: remaining, active: next });
    else showTabs({ tabs: remaining, active: next });
  };

  const closeTab = useCallback(
    async (index: number) => {
      const tab = tabsRef.current.tabs[index];
      if (!tab) return;
      const id = await settleTab(tab.id);
      if (id === null) return; // the save did not happen: the tab and its text stay
      const i = tabsRef.current.tabs.findIndex((t) => t.id === id);
      if (i >= 0) removeTabs(new Set([id]), { closedIndex: i });
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [saveTab, switchTab],
  );

  const closeBulk = useCallback(
    async (kind: BulkKind, index: number) => {
      const start = tabsRef.current;
      const selected = bulkSelection(kind, start.tabs.length, index).map((i) => start.tabs[i].id);
      if (selected.length === 0) return;
      const previousActiveId = start.tabs[start.active]?.id;
      const gone = new Set<string>();
      for (const id of selected) {
        const after = await settleTab(id);
        if (after !== null) gone.add(after);
      }
      removeTabs(gone, { previousActiveId: previousActiveId ?? "", previousIndex: start.active });
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [saveTab, switchTab],
  );

  const reorderTabs = useCallback(
    (list: OpenFileTab[]) => {
      const cur = tabsRef.current;
      const id = cur.tabs[cur.active]?.id;
      const i = list.findIndex((t) => t.id === id);
      commitTabs({ tabs: list, active: i >= 0 ? i : cur.active });
    },
    [commitTabs],
  );

  const onFileDeleted = useCallback(
    (path: string) => {
      for (;;) {
        const i = tabsRef.current.tabs.findIndex((t) => t.path === path);
        if (i < 0) return;
        removeTabs(new Set([tabsRef.current.tabs[i].id]), { closedIndex: i });
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  const onFileRenamed = useCallback(
    (oldPath: string, newPath: string) => {
      const cur = tabsRef.current;
      if (!cur.tabs.some((t) => t.path === oldPath)) return;
      commitTabs({
        tabs: cur.tabs.map((t) => (t.path === oldPath ? { ...t, id: newPath, path: newPath } : t)),
        active: cur.active,
      });
    },
    [commitTabs],
  );

  // ---- edits from the editor --------------------------------------------------
  const onEdit = useCallback(
    (text: string) => {
      const cur = tabsRef.current;
      const t = cur.tabs[cur.active];
      if (!t || isSpecial(t)) return;
      const list = cur.tabs.slice();
      list[cur.active] = { ...t, content: text, hasUnsavedChanges: text !== t.lastSavedContent };
      commitTabs({ tabs: list, active: cur.active });
      restart("preview", 150, () => renderNow(text));
      restart("outline", 300, () => setMarkdown(text));
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [commitTabs, renderNow],
  );

  const onCursorChange = useCallback(
    (line: number) => {
      const cur = tabsRef.current;
      const t = cur.tabs[cur.active];
      if (!t || isSpecial(t)) return;
      const sel = selectionRef.current;
      if (t.activeLine !== line || t.selection.start !== sel.start || t.selection.end !== sel.end) {
        const list = cur.tabs.slice();
        list[cur.active] = { ...t, activeLine: line, selection: { ...sel } };
        commitTabs({ tabs: list, active: cur.active });
      }
      restart("trail", 150, () => {
        const now = tabsRef.current.tabs[tabsRef.current.active];
        setBreadcrumbs(headingTrail(now && !isSpecial(now) ? now.content : "", line));
      });
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [commitTabs],
  );

  const onImageUpload = useCallback(
    async (file: File) => {
      const start = tabsRef.current.tabs[tabsRef.current.active];
      if (!start?.path || isSpecial(start)) return;
      try {
        const dataUrl = await new Promise<string>((resolve, reject) => {
          const r = new FileReader();
          r.onload = () => resolve(String(r.result));
          r.onerror = () => reject(r.error);
          r.readAsDataURL(file);
        });
        const rel = await invoke("save_image_asset", {
          targetDir: parentPath(start.path),
          filename: Date.now() + "_" + file.name.replace(/\s+/g, "_"),
          base64Data: dataUrl.slice(dataUrl.indexOf(",") + 1),
        });
        const cur = tabsRef.current.tabs[tabsRef.current.active];
        if (!cur || cur.id !== start.id) return;
        const ta = editorRef.current;
        const s = ta ? ta.selectionStart : cur.content.length;
        const e = ta ? ta.selectionEnd : s;
        const insert = "![" + file.name + "](" + rel + ")";
        const text = cur.content.slice(0, s) + insert + cur.content.slice(e);
        const caret = s + insert.length;
        selectionRef.current = { start: caret, end: caret };
        onEdit(text);
        onCursorChange(lineOfOffset(text, caret));
        setTimeout(() => {
          ta?.focus();
          ta?.setSelectionRange(caret, caret);
        }, 0);
      } catch (e) {
        console.error("Failed to save image", e);
      }
    },
    [onEdit, onCursorChange],
  );

  // ---- special tabs -------------------------------------------------------------
  const openSpecial = useCallback(
    (kind: SpecialKind) => {
      const cur = tabsRef.current;
      const i = cur.tabs.findIndex((t) => t.id === kind);
      if (i >= 0) return switchTab(i);
      const list = [...cur.tabs, makeSpecialTab(kind)];
      showTabs({ tabs: list, active: list.length - 1 });
    },
    [showTabs, switchTab],
  );

  // ---- workspaces ------------------------------------------------------------------
  const saveSession = useCallback(async (ws: Workspace | null = workspaceRef.current) => {
    if (!ws) return;
    const s = settingsRef.current;
    const cur = tabsRef.current;
    const session = buildSession(cur.tabs, cur.active, localStorage.getItem(KEYS.sidebarTab), s.tocWidth, s.editorWidthPct);
    try {
      await invoke("save_workspace", {
        path: ws.filePath,
        data: JSON.stringify({ name: ws.name, folders: ws.folders, session }),
      });
    } catch (e) {
      console.error("Failed to save workspace session:", e);
    }
  }, []);

  // Before a workspace replaces the tabs, every tab with unsaved changes is asked
  // about as on closing; a save that does not happen stops the opening.
  const settleAll = async (): Promise<boolean> => {
    const ids = tabsRef.current.tabs.filter((t) => t.hasUnsavedChanges && !isSpecial(t)).map((t) => t.id);
    for (const id of ids) if ((await settleTab(id)) === null) return false;
    return true;
  };

  const openWorkspace = useCallback(
    async (path?: string) => {
      try {
        let file = path;
        if (!file) {
          const r = await openDialog({ multiple: false, directory: false, filters: [{ name: "Vellora Workspace", extensions: ["vellora"] }] });
          if (!r) return;
          file = Array.isArray(r) ? r[0] : r;
          if (!file) return;
        }
        const text = await invoke("load_workspace", { path: file });
        const data = JSON.parse(text) as { name: string; folders: WorkspaceFolder[]; session?: unknown };
        if (!(await settleAll())) return;
        await saveSession();
        const filePath = normalizePath(file);
        const ws: Workspace = { name: data.name, filePath, folders: Array.isArray(data.folders) ? data.folders : [] };
        setWorkspace(ws);
        workspaceRef.current = ws;
        update((s) => ({ recentWorkspaces: addRecent(s.recentWorkspaces, filePath) }));
        const restored: OpenFileTab[] = [];
        for (const entry of sessionEntries(data.session)) {
          try {
            const content = await invoke("open_file", { path: entry.path });
            restored.push(makeFileTab(entry.path, content, entry.activeLine, entry.selection));
          } catch {
            /* a session file that is gone is skipped */
          }
        }
        if (restored.length === 0) return welcomeOnly();
        const session = data.session as { activeFileIndex?: number; tocWidth?: number; editorWidthPct?: number };
        const idx = Math.min(typeof session.activeFileIndex === "number" ? Math.max(0, session.activeFileIndex) : 0, restored.length - 1);
        showTabs({ tabs: restored, active: idx });
        const patch: Partial<UserSettings> = {};
        if (typeof session.tocWidth === "number" && session.tocWidth !== 0) patch.tocWidth = session.tocWidth;
        if (typeof session.editorWidthPct === "number" && session.editorWidthPct !== 0) patch.editorWidthPct = session.editorWidthPct;
        update(patch);
      } catch (e) {
        console.error("Failed to open workspace:", e);
        void message(errorText(e), { title: "Failed to open workspace", kind: "error" });
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [saveSession, showTabs, update],
  );

  const createWorkspace = useCallback(async () => {
    try {
      const r = await openDialog({ directory: true, multiple: false });
      const folder = Array.isArray(r) ? r[0] : r;
      if (!folder) return;
      const name = lastSegment(folder) || "Workspace";
      const file = normalizePath(folder).replace(/\/+$/, "") + "/.vellora";
      await invoke("save_workspace", {
        path: file,
        data: JSON.stringify({ name, folders: [{ path: ".", relativePath: "." }] }),
      });
      await openWorkspace(file);
    } catch (e) {
      console.error("Failed to create workspace:", e);
      void message(errorText(e), { title: "Failed to create workspace", kind: "error" });
    }
  }, [openWorkspace]);

  const addFolder = useCallback(async () => {
    const ws = workspaceRef.current;
    if (!ws) return;
    try {
      const r = await openDialog({ directory: true, multiple: false });
      const picked = Array.isArray(r) ? r[0] : r;
      if (!picked) return;
      const folder = normalizePath(picked);
      if (ws.folders.some((f) => normalizePath(f.path) === folder)) {
        void message("This folder is already in the workspace.", { title: "Folder exists", kind: "warning" });
        return;
      }
      const next = { ...ws, folders: [...ws.folders, { path: folder, relativePath: relativeFolder(parentPath(ws.filePath), folder) }] };
      setWorkspace(next);
      workspaceRef.current = next;
      await saveSession(next);
    } catch (e) {
      console.error("Failed to add folder:", e);
    }
  }, [saveSession]);

  const removeFolder = useCallback(
    async (path: string) => {
      const ws = workspaceRef.current;
      if (!ws || ws.folders.length <= 1) return;
      const n = normalizePath(path);
      const next = { ...ws, folders: ws.folders.filter((f) => normalizePath(f.path) !== n) };
      setWorkspace(next);
      workspaceRef.current = next;
      await saveSession(next);
    },
    [saveSession],
  );

  const closeWorkspace = useCallback(async () => {
    await saveSession();
    setWorkspace(null);
    workspaceRef.current = null;
  }, [saveSession]);

  // ---- switches ---------------------------------------------------------------------
  const toggle = useCallback(
    (key: "previewVisible" | "tocVisible" | "statusBarVisible" | "zenMode" | "isTypewriterMode") =>
      update((s) => ({ [key]: !s[key] })),
    [update],
  );

  // ---- start ------------------------------------------------------------------------
  useEffect(() => {
    const first = tabsRef.current.tabs[tabsRef.current.active];
    renderNow(first && !isSpecial(first) ? first.content : "");
    if (init.legacyPath) {
      const legacy = init.legacyPath;
      invoke("open_file", { path: legacy }).then(
        (text) => {
          showTabs({ tabs: [makeFileTab(legacy, text)], active: 0 });
          addRecentFile(legacy);
        },
        (e) => {
          console.warn("Failed to restore last file, falling back to welcome:", e);
          localStorage.removeItem(KEYS.currentFile);
          if (!readBool(localStorage, KEYS.showWelcome, true)) showTabs({ tabs: [makeUntitledTab(Date.now())], active: 0 });
        },
      );
    }
    invoke("load_user_settings", {}).then(
      (text) => {
        const r = mergeSettingsFile(settingsRef.current, text);
        if (r.error) console.error("Failed to parse settings file:", r.error);
        if (r.ignored.length) console.warn("Ignored settings of the wrong type:", r.ignored.join(", "));
        settingsLoaded.current = true;
        if (r.settings !== settingsRef.current) setSettings(r.settings);
      },
      (e) => {
        console.error("Failed to load settings file:", e);
        settingsLoaded.current = true;
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // ---- persistence --------------------------------------------------------------------
  const written = useRef(new Map<string, string>());
  useEffect(() => {
    for (const [k, v] of storageEntries(settings)) {
      if (written.current.get(k) === v) continue;
      written.current.set(k, v);
      try {
        localStorage.setItem(k, v);
      } catch (e) {
        console.error("Failed to write page storage:", e);
      }
    }
    if (settingsLoaded.current) {
      restart("settings", 1000, () => {
        invoke("save_user_settings", { settings: serializeSettings(settingsRef.current) }).catch((e) =>
          console.error("Failed to save settings:", e),
        );
      });
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [settings]);

  useEffect(() => {
    applyTheme(getColorTheme(settings.theme));
  }, [settings.theme]);

  // The tab list holds every tab's text and is written after each change, once per
  // frame. With a large text (over 256 KB in all) a write costs more than a frame, so
  // it waits until typing pauses for 300 ms; leaving the page writes at once.
  const tabsWriter = useRef(new TabListWriter());
  const pendingTabsWrite = useRef<{ frame?: number; timer?: ReturnType<typeof setTimeout> } | null>(null);
  const flushTabs = useCallback(() => {
    const p = pendingTabsWrite.current;
    if (!p) return;
    if (p.frame !== undefined) cancelAnimationFrame(p.frame);
    clearTimeout(p.timer);
    pendingTabsWrite.current = null;
    const cur = tabsRef.current;
    try {
      localStorage.setItem(KEYS.openFiles, tabsWriter.current.write(cur.tabs));
      localStorage.setItem(KEYS.activeFileIndex, String(cur.active));
    } catch (e) {
      console.error("Failed to write the open tabs to page storage:", e);
    }
  }, []);
  useEffect(() => {
    const prev = pendingTabsWrite.current;
    if (prev?.frame !== undefined) cancelAnimationFrame(prev.frame);
    clearTimeout(prev?.timer);
    let size = 0;
    for (const t of tabsState.tabs) size += t.content.length + t.lastSavedContent.length;
    const wait = size > 262144 ? 300 : 0;
    const pending: { frame?: number; timer?: ReturnType<typeof setTimeout> } = {};
    pendingTabsWrite.current = pending;
    pending.frame = requestAnimationFrame(() => {
      pending.frame = undefined;
      pending.timer = setTimeout(flushTabs, wait);
    });
  }, [tabsState, flushTabs]);
  useEffect(() => {
    window.addEventListener("pagehide", flushTabs);
    window.addEventListener("beforeunload", flushTabs);
    return () => {
      window.removeEventListener("pagehide", flushTabs);
      window.removeEventListener("beforeunload", flushTabs);
    };
  }, [flushTabs]);

  useEffect(() => {
    const onUnload = () => void saveSession();
    window.addEventListener("beforeunload", onUnload);
    return () => window.removeEventListener("beforeunload", onUnload);
  }, [saveSession]);

  // ---- window title -------------------------------------------------------------------
  const lastTitle = useRef<string | null>(null);
  useEffect(() => {
    restart("title", 100, () => {
      const title = windowTitle(currentFilePath, hasUnsavedChanges);
      if (title === lastTitle.current) return;
      lastTitle.current = title;
      setTitle(title).catch((e) => console.error("Failed to set the window title:", e));
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [currentFilePath, hasUnsavedChanges]);

  // ---- autosave -------------------------------------------------------------------------
  useEffect(() => {
    if (!settings.autoSaveEnabled || !activeTab || special || !activeTab.path || activeTab.isMissingOnDisk) return;
    const id = activeTab.id;
    const timer = setInterval(() => {
      const cur = tabsRef.current.tabs[tabsRef.current.active];
      if (cur && cur.id === id && cur.content !== cur.lastSavedContent) void saveTab(id);
    }, autosavePeriodMs(settings.autoSaveInterval));
    return () => clearInterval(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tabsState, settings.autoSaveEnabled, settings.autoSaveInterval, saveTab]);

  // ---- outside changes ---------------------------------------------------------------------
  const pathsKey = useMemo(
    () => [...new Set(tabs.map((t) => t.path).filter((p): p is string => !!p))].join("\n"),
    [tabs],
  );
  useEffect(() => {
    if (!pathsKey) return;
    const paths = pathsKey.split("\n");
    let live = true;
    const check = async () => {
      let snaps: FileSnapshot[];
      try {
        snaps = await invoke("file_snapshots", { paths });
      } catch {
        return;
      }
      if (!live) return;
      const cur = tabsRef.current;
      let changed = false;
      let activeReloaded = false;
      const list = cur.tabs.map((t) => t);
      for (const snap of snaps) {
        const prev = snapshotTimes.current.get(snap.path);
        if (snap.exists && snap.modifiedMs !== null) snapshotTimes.current.set(snap.path, snap.modifiedMs);
        list.forEach((t, i) => {
          if (t.path !== snap.path) return;
          if (!snap.exists) {
            if (!t.isMissingOnDisk) {
              list[i] = { ...t, isMissingOnDisk: true };
              changed = true;
            }
            return;
          }
          const reload =
            prev !== undefined &&
            snap.modifiedMs !== null &&
            snap.modifiedMs !== prev &&
            !t.hasUnsavedChanges &&
            typeof snap.content === "string" &&
            snap.content !== t.content;
          if (reload) {
            list[i] = { ...t, content: snap.content!, lastSavedContent: snap.content!, hasUnsavedChanges: false, isMissingOnDisk: false };
            changed = true;
            if (i === cur.active) activeReloaded = true;
          } else if (t.isMissingOnDisk) {
            list[i] = { ...t, isMissingOnDisk: false };
            changed = true;
          }
        });
      }
      if (!changed) return;
      if (activeReloaded) showTabs({ tabs: list, active: cur.active });
      else commitTabs({ tabs: list, active: cur.active });
    };
    void check();
    const timer = setInterval(check, 1500);
    return () => {
      live = false;
      clearInterval(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pathsKey, active]);

  // ---- files from outside ----------------------------------------------------------------------
  useEffect(() => {
    const offs: Promise<Unlisten>[] = [];
    try {
      offs.push(listen<string>(CLI_OPEN_EVENT, (path) => void openPathsRef.current(path)));
      offs.push(
        onFileDrop((paths) => {
          const first = paths[0];
          if (!first) return;
          if (isMarkdownPath(first)) void openPathsRef.current(first);
          else
            void message(
              "Unsupported file type. Supported: .md, .mkd, .mdwn, .mdown, .mdtxt, .mdtext, .markdown, .text, .txt",
              { title: "Unsupported File", kind: "error" },
            );
        }),
      );
    } catch (e) {
      console.error("Failed to listen for files:", e);
    }
    return () => {
      for (const off of offs) off.then((f) => f()).catch(() => {});
    };
  }, []);

  // One silent update check per page start; only the flag is kept.
  useEffect(() => silentUpdateCheck(setUpdateAvailable), []);

  // ---- context menu and links ------------------------------------------------------------------
  useEffect(() => {
    const onContext = (e: MouseEvent) => {
      e.preventDefault();
      const el = e.target as HTMLElement | null;
      if (!el) return;
      const editable =
        el instanceof HTMLTextAreaElement || el instanceof HTMLInputElement || el.isContentEditable === true;
      if (editable) showTextContextMenu().catch((err) => console.error("Failed to create context menu", err));
    };
    // The page never navigates away: every link click that reaches the document is stopped.
    const onClick = (e: MouseEvent) => {
      const a = (e.target as Element | null)?.closest?.("a");
      if (a) e.preventDefault();
    };
    document.addEventListener("contextmenu", onContext);
    document.addEventListener("click", onClick);
    document.addEventListener("auxclick", onClick);
    return () => {
      document.removeEventListener("contextmenu", onContext);
      document.removeEventListener("click", onClick);
      document.removeEventListener("auxclick", onClick);
    };
  }, []);

  const followWikilink = async (name: string) => {
    const ws = workspaceRef.current;
    const root = ws?.folders[0]?.path ?? (currentFilePath ? parentPath(currentFilePath) : null);
    if (!root) return;
    try {
      const path = await invoke("resolve_wikilink", { name, workspaceRoot: root });
      if (path) await openPaths(path);
    } catch (e) {
      console.error("Failed to resolve wikilink", e);
    }
  };

  const onPreviewClick = (e: React.MouseEvent<HTMLDivElement>) => {
    const target = e.target as Element;
    const a = target.closest("a");
    if (!a) return;
    e.preventDefault();
    if (e.type !== "click") return;
    const wiki = target.closest(".wikilink");
    if (wiki) {
      const name = wiki.getAttribute("data-path");
      if (name !== null) void followWikilink(name);
      return;
    }
    const act = linkAction(a.getAttribute("href"));
    if (act.kind === "external") openUrl(act.url).catch((err) => console.error("Failed to open link:", err));
    else if (act.kind === "anchor") {
      const box = previewRef.current;
      const el = box?.querySelector("#" + CSS.escape(act.id)) ?? box?.querySelector(`[name="${CSS.escape(act.id)}"]`);
      el?.scrollIntoView({ behavior: "smooth", block: "start" });
    }
  };

  // ---- scroll coupling -------------------------------------------------------------------------
  const scrollSource = useRef<"editor" | "preview" | null>(null);
  const couple = (from: "editor" | "preview", src: HTMLElement, dst: HTMLElement | null) => {
    if (scrollSource.current && scrollSource.current !== from) return;
    scrollSource.current = from;
    const ratio = src.scrollTop / (src.scrollHeight - src.clientHeight);
    if (dst && !Number.isNaN(ratio)) dst.scrollTop = ratio * (dst.scrollHeight - dst.clientHeight);
    restart("scroll-" + from, 50, () => {
      scrollSource.current = null;
    });
  };
  const onEditorScroll = useCallback((e: React.UIEvent<HTMLTextAreaElement>) => {
    couple("editor", e.currentTarget, previewRef.current);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const onPreviewScroll = useCallback((e: React.UIEvent<HTMLDivElement>) => {
    couple("preview", e.currentTarget, editorRef.current);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // ---- outline click ------------------------------------------------------------------------------
  const onOutlineClick = useCallback(
    (id: string, lineIndex: number) => {
      const cur = tabsRef.current.tabs[tabsRef.current.active];
      const text = cur && !isSpecial(cur) ? cur.content : "";
      const offset = lineStartOffset(text, lineIndex);
      selectionRef.current = { start: offset, end: offset };
      editorRef.current?.setSelectionRange(offset, offset);
      onCursorChange(lineIndex);
      const n = parseInt(id.replace("heading-", ""), 10);
      const heading = previewRef.current?.querySelectorAll("h1, h2, h3")[n];
      heading?.scrollIntoView({ behavior: "smooth", block: "start" });
    },
    [onCursorChange],
  );

  // ---- find state (the find bar view fills in the field) ---------------------------------------------
  const searchMatches = useMemo(() => findMatches(documentText, searchTerm), [documentText, searchTerm]);
  useEffect(() => {
    setSearchIndex(searchMatches.length > 0 ? 0 : -1);
  }, [searchTerm, searchMatches.length]);

  // ---- keyboard ---------------------------------------------------------------------------------------
  const zoom = (fn: (px: number) => number) => update((s) => ({ fontSize: Math.min(FONT_MAX, Math.max(FONT_MIN, fn(s.fontSize))) }));
  const keyState = { paletteOpen, helpOpen, isSearchVisible };
  const keyStateRef = useRef(keyState);
  keyStateRef.current = keyState;
  const handlersRef = useRef<(e: KeyboardEvent) => void>(() => {});
  handlersRef.current = (e: KeyboardEvent) => {
    if (window.__velloraRecordingShortcut) return;
    const s = settingsRef.current;
    const action = resolveShortcut(e, s.keybindings, isMac);
    if (!action) return;
    const ks = keyStateRef.current;
    const cur = tabsRef.current;
    const n = cur.tabs.length;
    const stop = () => {
      e.preventDefault();
      e.stopPropagation();
    };
    switch (action) {
      case "newFile":
        newFile();
        break;
      case "openFile":
        void openPaths();
        break;
      case "saveFile":
        saveActive();
        break;
      case "closeTab":
        void closeTab(cur.active);
        break;
      case "togglePreview":
        toggle("previewVisible");
        break;
      case "toggleToc":
        toggle("tocVisible");
        break;
      case "toggleStatusBar":
        toggle("statusBarVisible");
        break;
      case "commandPalette":
        if (!Slots.CommandPalette) return;
        setPaletteOpen(true);
        break;
      case "search":
        if (!Slots.FindBar) return;
        setSearchTerm("");
        setSearchVisible(true);
        break;
      case "globalSearch":
        if (!Slots.GlobalSearchView) return;
        openSpecial("global-search");
        break;
      case "settings":
        if (!Slots.SettingsView) return;
        openSpecial("settings");
        break;
      case "help":
        if (!Slots.ShortcutHelp) return;
        setHelpOpen(true);
        break;
      case "zoomIn":
        zoom((px) => px + 2);
        break;
      case "zoomOut":
        zoom((px) => px - 2);
        break;
      case "zoomReset":
        zoom(() => FONT_DEFAULT);
        break;
      case "prevTab":
        if (n > 0) switchTab((cur.active - 1 + n) % n);
        break;
      case "nextTab":
        if (n > 0) switchTab((cur.active + 1) % n);
        break;
      case "zen":
        toggle("zenMode");
        break;
      case "escape":
        if (ks.helpOpen) setHelpOpen(false);
        else if (ks.paletteOpen) setPaletteOpen(false);
        else if (s.zenMode) update({ zenMode: false });
        else if (ks.isSearchVisible) setSearchVisible(false);
        else return;
        break;
    }
    stop();
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => handlersRef.current(e);
    const mods = (e: KeyboardEvent) => {
      const next = {
        mod: isMac ? e.metaKey : e.ctrlKey,
        shift: e.shiftKey,
        alt: e.altKey,
        meta: isMac ? false : e.metaKey,
      };
      setHeld((h) => (h.mod === next.mod && h.shift === next.shift && h.alt === next.alt && h.meta === next.meta ? h : next));
    };
    const blur = () => setHeld({ mod: false, shift: false, alt: false, meta: false });
    document.addEventListener("keydown", onKey, true);
    window.addEventListener("keydown", mods, true);
    window.addEventListener("keyup", mods, true);
    window.addEventListener("blur", blur);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      window.removeEventListener("keydown", mods, true);
      window.removeEventListener("keyup", mods, true);
      window.removeEventListener("blur", blur);
    };
  }, [isMac]);

  // Focus goes back to the editor when no overlay holds it.
  useEffect(() => {
    if (paletteOpen || isSearchVisible || helpOpen) return;
    const t = setTimeout(() => editorRef.current?.focus(), 10);
    return () => clearTimeout(t);
  }, [paletteOpen, isSearchVisible, helpOpen]);

  // ---- layout ----------------------------------------------------------------------------------------
  const zen = settings.zenMode;
  const onSidebarResize = useCallback(
    (d: number) => update((s) => ({ tocWidth: Math.min(600, Math.max(150, s.tocWidth + d)) })),
    [update],
  );
  const onSplitResize = useCallback(
    (d: number) =>
      update((s) => {
        const total = window.innerWidth - (s.tocVisible ? s.tocWidth : 0);
        const pct = ((total * s.editorWidthPct) / 100 + d) / total * 100;
        return { editorWidthPct: Math.min(90, Math.max(10, pct)) };
      }),
    [update],
  );
  const onGitPanelResize = useCallback((d: number) => setGitPanelWidth((w) => Math.min(800, Math.max(200, w - d))), []);

  const explorerRootPaths = useMemo(() => {
    if (workspace && workspace.folders.length > 0) return workspace.folders.map((f) => normalizePath(f.path));
    if (!currentFilePath) return [];
    if (git.repoRoot && pathContains(git.repoRoot, currentFilePath)) return [normalizePath(git.repoRoot)];
    return [parentPath(currentFilePath)];
  }, [workspace, currentFilePath, git.repoRoot]);
  const workspaceFolders = useMemo(() => workspace?.folders.map((f) => f.path) ?? null, [workspace]);
  const keyRows = useMemo(() => keyHelperRows(settings.keybindings, held, isMac), [settings.keybindings, held, isMac]);
  const graphRoot = workspace?.folders[0]?.path ?? (currentFilePath ? parentPath(currentFilePath) : null);

  const onRecordKeybinding = useCallback(
    (id: string, b: Keybinding) => update((s) => ({ keybindings: { ...s.keybindings, [id]: b } })),
    [update],
  );

  const welcomeProps = {
    recentFiles: settings.recentFiles,
    isUpdateAvailable,
    isMac,
    recentWorkspaces: settings.recentWorkspaces,
    activeWorkspaceName: workspace?.name ?? null,
    onOpenFile: (p?: string) => void openPaths(p),
    onOpenInDirectory: (f: string) => void openInDirectory(f),
    onNewFile: newFile,
    onClearRecentFiles: () => {
      localStorage.removeItem(KEYS.recentFiles);
      written.current.delete(KEYS.recentFiles);
      update({ recentFiles: [] });
    },
    onOpenSettings: () => openSpecial("settings"),
    onUpdateCheck: () => setUpdateOpen(true),
    onOpenWorkspace: (p?: string) => void openWorkspace(p),
    onCreateWorkspace: () => void createWorkspace(),
  };

  const openPathFromView = useStableCallback((p: string) => void openPaths(p));
  const addFolderFromView = useStableCallback(() => void addFolder());
  const removeFolderFromView = useStableCallback((p: string) => void removeFolder(p));
  const closeTabFromView = useStableCallback((i: number) => void closeTab(i));
  const closeBulkFromView = useStableCallback((k: BulkKind, i: number) => void closeBulk(k, i));
  const selectBranch = useStableCallback((branch: string) => void gitStore.selectBranch(branch));
  const previewClick = useStableCallback(onPreviewClick);

  const Sl = Slots;
  let content: React.ReactNode;
  if (activeTab?.isSettings) {
    content = Sl.SettingsView ? (
      <Sl.SettingsView
        theme={settings.theme}
        fontSize={settings.fontSize}
        isTocVisible={settings.tocVisible}
        isPreviewVisible={settings.previewVisible}
        isStatusBarVisible={settings.statusBarVisible}
        isAutoSaveEnabled={settings.autoSaveEnabled}
        autoSaveInterval={settings.autoSaveInterval}
        showLineNumbers={settings.showLineNumbers}
        isKeyHelperEnabled={settings.keyHelperEnabled}
        showWelcomeOnStartup={settings.showWelcomeOnStartup}
        isTypewriterMode={settings.isTypewriterMode}
        keybindings={settings.keybindings}
        gitProvider={settings.gitProvider}
        gitCapabilities={git.gitCapabilities}
        onThemeChange={(theme) => update({ theme })}
        onFontSizeChange={(fontSize) => update({ fontSize })}
        onAutoSaveIntervalChange={(autoSaveInterval) => update({ autoSaveInterval })}
        onToggleToc={() => toggle("tocVisible")}
        onTogglePreview={() => toggle("previewVisible")}
        onToggleStatusBar={() => toggle("statusBarVisible")}
        onToggleAutoSave={() => update((s) => ({ autoSaveEnabled: !s.autoSaveEnabled }))}
        onToggleKeyHelper={() => update((s) => ({ keyHelperEnabled: !s.keyHelperEnabled }))}
        onToggleShowWelcome={() => update((s) => ({ showWelcomeOnStartup: !s.showWelcomeOnStartup }))}
        onToggleTypewriterMode={() => toggle("isTypewriterMode")}
        onToggleLineNumbers={() =>
          update((s) => {
            localStorage.setItem(KEYS.lineNumbers, String(!s.showLineNumbers));
            return { showLineNumbers: !s.showLineNumbers };
          })
        }
        onKeybindingChange={onRecordKeybinding}
        onResetKeybindings={() => update({ keybindings: defaultKeybindings() })}
        onGitProviderChange={gitStore.changeProvider}
      />
    ) : (
      <EmptyView title="Settings" />
    );
  } else if (activeTab?.isWelcome) {
    content = <WelcomeScreen {...welcomeProps} />;
  } else if (activeTab?.isGlobalSearch) {
    content = Sl.GlobalSearchView ? (
      <Sl.GlobalSearchView
        searchPaths={[...new Set(settings.recentFiles)]}
        onOpenFile={(p, line) => void openPaths(p, line)}
      />
    ) : (
      <EmptyView title="Search" />
    );
  } else {
    const showPreview = settings.previewVisible && !zen;
    content = (
      <div className={`flex h-full min-w-0 ${zen ? "justify-center" : ""}`}>
        <div
          className="h-full min-w-0"
          style={zen ? { width: "100%", maxWidth: "48rem" } : { width: showPreview ? settings.editorWidthPct + "%" : "100%" }}
        >
          <Editor
            value={documentText}
            onChange={onEdit}
            editorRef={editorRef}
            selectionRef={selectionRef}
            onScroll={onEditorScroll}
            fontSize={zen ? Math.max(18, settings.fontSize) : settings.fontSize}
            searchTerm={searchTerm}
            isSearchVisible={isSearchVisible}
            onCursorChange={onCursorChange}
            activeLine={activeLine}
            isTypewriterMode={settings.isTypewriterMode}
            showLineNumbers={zen ? false : settings.showLineNumbers}
            searchMatchIndex={searchIndex}
            searchMatches={searchMatches}
            onImageUpload={onImageUpload}
          />
        </div>
        {showPreview && (
          <>
            <Resizer onResize={onSplitResize} />
            <div className="h-full min-w-0" style={{ width: 100 - settings.editorWidthPct + "%" }}>
              <Preview
                htmlContent={htmlContent}
                previewRef={previewRef}
                onScroll={onPreviewScroll}
                documentPath={currentFilePath}
                onLinkClick={previewClick}
              />
            </div>
          </>
        )}
      </div>
    );
  }

  const documentTab = !!activeTab && !special;
  return (
    <div className="flex h-screen w-screen flex-col overflow-hidden bg-primary text-text-primary" data-testid="app">
      {Sl.CommandPalette && (
        <Sl.CommandPalette
          isOpen={paletteOpen}
          onClose={() => setPaletteOpen(false)}
          isTypewriterMode={settings.isTypewriterMode}
          hasWorkspace={!!workspace}
          onNewFile={newFile}
          onOpenFile={() => void openPaths()}
          onOpenGlobalSearch={() => openSpecial("global-search")}
          onSaveFile={saveActive}
          onTogglePreview={() => toggle("previewVisible")}
          onToggleToc={() => toggle("tocVisible")}
          onToggleStatusBar={() => toggle("statusBarVisible")}
          onToggleZenMode={() => toggle("zenMode")}
          onToggleTypewriterMode={() => toggle("isTypewriterMode")}
          onToggleBacklinks={() => {}}
          onToggleGitDashboard={() => setGitPanelShown((v) => !v)}
          onOpenGitActions={gitStore.openDialog}
          onRefreshGit={() => void refreshGit()}
          onToggleGraph={() => setGraphShown((v) => !v)}
          onOpenWorkspace={() => void openWorkspace()}
          onCreateWorkspace={() => void createWorkspace()}
          onAddFolderToWorkspace={() => void addFolder()}
          onCloseWorkspace={() => void closeWorkspace()}
          onOpenSettings={() => openSpecial("settings")}
          onUpdateCheck={() => setUpdateOpen(true)}
        />
      )}
      {graphShown && Sl.KnowledgeGraph && (
        <Sl.KnowledgeGraph
          workspaceRoot={graphRoot}
          activeFilePath={currentFilePath}
          onClose={() => setGraphShown(false)}
          onNodeClick={(p) => void openPaths(p)}
        />
      )}
      {!zen && Sl.FindBar && (
        <Sl.FindBar
          isVisible={isSearchVisible}
          onClose={() => {
            setSearchVisible(false);
            setSearchTerm("");
          }}
          searchTerm={searchTerm}
          onSearchTermChange={setSearchTerm}
          matchCount={searchMatches.length}
          onNext={() => searchMatches.length && setSearchIndex((i) => (i + 1) % searchMatches.length)}
          onPrev={() =>
            searchMatches.length && setSearchIndex((i) => (i - 1 + searchMatches.length) % searchMatches.length)
          }
        />
      )}
      {Sl.ShortcutHelp && <Sl.ShortcutHelp isOpen={helpOpen} onClose={() => setHelpOpen(false)} />}
      <div className="flex min-h-0 flex-1">
        {!zen && settings.tocVisible && documentTab && (
          <>
            <Sidebar
              markdown={markdown}
              onItemClick={onOutlineClick}
              width={settings.tocWidth}
              currentFilePath={currentFilePath}
              explorerRootPaths={explorerRootPaths}
              onOpenFilePath={openPathFromView}
              onFileCreated={openPathFromView}
              onFileDeleted={onFileDeleted}
              onFileRenamed={onFileRenamed}
              hasWorkspace={!!workspace}
              onAddFolder={addFolderFromView}
              onRemoveFolder={removeFolderFromView}
            />
            <Resizer onResize={onSidebarResize} />
          </>
        )}
        <div className="flex min-w-0 flex-1 flex-col">
          {!zen && (
            <TabBar
              openFiles={tabs}
              activeFileIndex={active}
              onTabSwitch={switchTab}
              onTabClose={closeTabFromView}
              onTabCloseBulk={closeBulkFromView}
              onReorderTabs={reorderTabs}
              gitStatusByPath={git.gitStatusByPath}
            />
          )}
          {!zen && documentTab && (
            <BreadcrumbBar
              filePath={currentFilePath}
              hasUnsavedChanges={hasUnsavedChanges}
              workspaceName={workspace?.name ?? null}
              workspaceFolders={workspaceFolders}
            />
          )}
          <div className="flex min-h-0 flex-1">
            <div className="min-w-0 flex-1">{content}</div>
            {!zen && gitPanelShown && git.repoRoot && documentTab && Sl.GitPanel && (
              <>
                <Resizer onResize={onGitPanelResize} />
                <Sl.GitPanel
                  repoPath={git.repoRoot}
                  currentFilePath={currentFilePath ?? undefined}
                  provider={settings.gitProvider}
                  width={gitPanelWidth}
                />
              </>
            )}
          </div>
        </div>
      </div>
      {!zen && settings.statusBarVisible && documentTab && (
        <StatusBar
          markdown={markdown}
          breadcrumbs={breadcrumbs}
          hasUnsavedChanges={hasUnsavedChanges}
          currentBranch={git.currentBranch}
          branches={git.branches}
          onBranchSelect={selectBranch}
          gitDisabled={git.isBusy}
          gitCapabilities={git.gitCapabilities}
        />
      )}
      {Sl.GitActionsDialog && (
        <Sl.GitActionsDialog
          isOpen={git.isDialogOpen}
          isBusy={git.isBusy}
          repoRoot={git.repoRoot}
          changes={git.changes}
          branches={git.branches}
          currentBranch={git.currentBranch}
          errorMessage={git.errorMessage}
          onClose={gitStore.closeDialog}
          onCommit={(message, paths) => void gitStore.commit(message, paths)}
          onRebase={(onto) => void gitStore.rebase(onto)}
        />
      )}
      {settings.keyHelperEnabled && documentTab && !paletteOpen && !helpOpen && <KeyHelper rows={keyRows} />}
      {updateOpen && Sl.UpdateDialog && (
        <Sl.UpdateDialog onClose={() => setUpdateOpen(false)} onUpdateAvailable={setUpdateAvailable} />
      )}
    </div>
  );
}

function EmptyView({ title }: { title: string }) {
  return (
    <div className="flex h-full items-center justify-center bg-primary text-sm text-text-muted">{title}</div>
  );
}

