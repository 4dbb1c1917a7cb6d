// The page's root: makes the stores once, runs the side-effect hooks and draws the shell.
//
// Where each behaviour lives:
//   state/tabs.ts         tab list, active tab, switch, reorder, special tabs, deleted and renamed files
//   state/tabRecord.ts    the tab record: its kinds, how each is made, its caption
//   state/tabStorage.ts   the tab list in page storage, the first list at start
//   state/session.ts      the workspace session written and restored
//   state/reconcile.ts    outside changes (reconcileSnapshots)
//   state/documents.ts    open, save, unsaved-changes question (settle), close and bulk close, image paste
//   state/workspaces.ts   open, create, add/remove folder, close, session save and restore
//   state/settings.ts     the user's settings and their changes (toggles, zoom, widths, bindings)
//   state/panels.ts       palette, shortcut sheet, find bar, graph, Git panel, update dialog
//   state/documentView.ts outline text, heading trail, editor/preview elements, editor focus
//   state/git.ts          the Git state and operations; the Git panel's history and diff
//   state/explorer.ts     the explorer's listings and file actions
//   state/globalSearch.ts the Global Search tab's results and selection
//   state/graph.ts        the knowledge graph's data
//   state/update.ts       the update dialog's check, download, install, restart and notes
//   state/previewHtml.ts  the preview's HTML, rendered by the core
//   state/actions.ts      every action once: run, default key, palette/sheet/keybinding texts
//   state/page.ts         the stores wired together and to the platform
//   hooks/                persistence, outside-change poll, autosave, window title, file arrivals,
//                         pointer policy, scroll coupling, preview rendering, shortcuts, Git refresh
//   components/AppShell   the layout; components/DocumentPane the editor and preview
import { useEffect, useLayoutEffect, useMemo, useState } from "react";
import AppShell from "./components/AppShell";
import { useAutosave } from "./hooks/useAutosave";
import { useFileArrivals } from "./hooks/useFileArrivals";
import { useGitRefresh } from "./hooks/useGitRefresh";
import { useOutsideChangePoll } from "./hooks/useOutsideChangePoll";
import { usePersistence } from "./hooks/usePersistence";
import { usePointerPolicy } from "./hooks/usePointerPolicy";
import { usePreviewRendering } from "./hooks/usePreviewRendering";
import { useHeldModifiers, useShortcuts } from "./hooks/useShortcuts";
import { useStore } from "./hooks/useStore";
import { useWindowTitle } from "./hooks/useWindowTitle";
import { applyTheme, getColorTheme } from "./lib/themes";
import { silentUpdateCheck } from "./platform/updater";
import { detectMac } from "./state/keybindings";
import type { FileSnapshot } from "./platform/commands";
import { createPage, startPage } from "./state/page";

// `files`: the stored tabs' files as they were at start (state/page storedFiles).
export default function App({ files }: { files?: FileSnapshot[] }) {
  const isMac = useMemo(() => detectMac(), []);
  const [page] = useState(() => createPage(localStorage, files));
  const { tabs, documents, settings, panels, git, view } = page;
  const tabsState = useStore(tabs);
  const settingsState = useStore(settings);
  const current = tabs.activeDocument();
  const path = current?.path ?? null;
  const dirty = !!current?.hasUnsavedChanges;

  const html = usePreviewRendering(view);
  // The core answers in arrival order: the first preview and the settings file go ahead
  // of Git, whose first query starts a git process that nothing on the first screen waits for.
  // Asked as the first screen is committed, not after it is drawn: the core works on them
  // while the page paints.
  useLayoutEffect(() => startPage(page), [page]);
  useGitRefresh(git, path, dirty, settingsState.gitProvider);
  usePersistence(page, settingsState, tabsState);
  useEffect(() => {
    applyTheme(getColorTheme(settingsState.theme));
  }, [settingsState.theme]);
  useWindowTitle(path, dirty);
  useAutosave(tabs, documents, tabsState, settingsState);
  useOutsideChangePoll(documents, tabsState);
  useFileArrivals(documents);
  // One silent update check per page start; only the flag is kept.
  useEffect(() => silentUpdateCheck((updateAvailable) => panels.set({ updateAvailable })), [panels]);
  usePointerPolicy();
  useShortcuts(page, isMac);
  const held = useHeldModifiers(isMac);

  return <AppShell page={page} html={html} held={held} isMac={isMac} />;
}
