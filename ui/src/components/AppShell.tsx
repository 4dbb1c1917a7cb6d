// The window's layout: overlays (palette, graph, find bar, shortcut sheet, Git dialog,
// update dialog), the sidebar, the tab bar and breadcrumbs, the active tab's view (a
// document, settings, welcome or search), the Git panel and the status bar. It reads the
// stores and hands their methods to the views; it holds no state of its own. The views
// the first screen does not need load their code on first use (hooks/useLazyView).
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef } from "react";
import { lazyView, useLazyView } from "../hooks/useLazyView";
import { useStore } from "../hooks/useStore";
import { findMatches } from "../lib/find";
import { resetMatchIndex } from "../lib/findNav";
import { paletteKeys, tabViewKeys } from "../lib/heldKeys";
import { paletteActions } from "../state/palette";
import { normalizePath, parentPath, pathContains } from "../lib/paths";
import type { Page } from "../state/page";
import { keyHelperRows, type HeldModifiers } from "../state/keybindings";
import { isSpecial } from "../state/tabRecord";
import type { BulkKind } from "../state/tabs";
import BreadcrumbBar from "./BreadcrumbBar";
import DocumentPane from "./DocumentPane";
import FindBar from "./FindBar";
import KeyHelper from "./KeyHelper";
import Resizer from "./Resizer";
import Sidebar from "./Sidebar";
import StatusBar from "./StatusBar";
import TabBar from "./TabBar";
import WelcomeScreen from "./WelcomeScreen";

const paletteView = lazyView(() => import("./CommandPalette"));
const graphView = lazyView(() => import("./KnowledgeGraphView"));
const helpView = lazyView(() => import("./ShortcutHelp"));
const gitActionsView = lazyView(() => import("./GitActionsDialog"));
const gitPanelView = lazyView(() => import("./GitPanel"));
const updateView = lazyView(() => import("./UpdateDialog"));
const settingsView = lazyView(() => import("./SettingsView"));
const searchView = lazyView(() => import("./GlobalSearchView"));

export type AppShellProps = { page: Page; html: string; held: HeldModifiers; isMac: boolean };

export default function AppShell({ page, html, held, isMac }: AppShellProps) {
  const { tabs: tabsStore, documents, workspaces: wsStore, settings: settingsStore, panels: panelsStore, git: gitStore, view } = page;
  const { tabs, active } = useStore(tabsStore);
  const settings = useStore(settingsStore);
  const panels = useStore(panelsStore);
  const workspace = useStore(wsStore);
  const git = useStore(gitStore);
  const { outline, trail } = useStore(view);

  const activeTab = tabs[active];
  const documentTab = !!activeTab && !isSpecial(activeTab);
  const currentFilePath = documentTab ? activeTab.path : null;
  const hasUnsavedChanges = documentTab && activeTab.hasUnsavedChanges;
  const documentText = documentTab ? activeTab.content : "";
  const zen = settings.zenMode;
  const gitPanelShown = !zen && panels.gitPanelShown && !!git.repoRoot && documentTab;

  const CommandPalette = useLazyView(paletteView, panels.paletteOpen);
  const KnowledgeGraph = useLazyView(graphView, panels.graphShown);
  const ShortcutHelp = useLazyView(helpView, panels.helpOpen);
  const GitActionsDialog = useLazyView(gitActionsView, git.isDialogOpen);
  const GitPanel = useLazyView(gitPanelView, gitPanelShown);
  const UpdateDialog = useLazyView(updateView, panels.updateOpen);
  const SettingsView = useLazyView(settingsView, activeTab?.kind === "settings");
  const GlobalSearchView = useLazyView(searchView, activeTab?.kind === "global-search");

  // Typing right after the palette's first shortcut waits for its field.
  const paletteLoading = panels.paletteOpen && !CommandPalette;
  useLayoutEffect(() => {
    if (paletteLoading) paletteKeys.start();
    else if (!panels.paletteOpen) paletteKeys.take();
  }, [paletteLoading, panels.paletteOpen]);
  // The search view takes what was typed while it loaded; settings have no field for it.
  const tabViewLoading = (activeTab?.kind === "settings" && !SettingsView) || (activeTab?.kind === "global-search" && !GlobalSearchView);
  useLayoutEffect(() => {
    if (tabViewLoading) tabViewKeys.start();
    else tabViewKeys.take();
  }, [tabViewLoading]);

  // ---- find: the bar edits the text, the editor marks the matches ----
  const searchMatches = useMemo(() => findMatches(documentText, panels.findTerm), [documentText, panels.findTerm]);
  useEffect(() => {
    panelsStore.set({ findIndex: resetMatchIndex(searchMatches.length) });
  }, [panelsStore, panels.findTerm, searchMatches.length]);

  // Focus goes back to the editor when no overlay holds it.
  useEffect(() => {
    if (panels.paletteOpen || panels.findVisible || panels.helpOpen) return;
    const t = setTimeout(() => view.editorRef.current?.focus(), 10);
    return () => clearTimeout(t);
  }, [view, panels.paletteOpen, panels.findVisible, panels.helpOpen]);

  const explorerRootPaths = useMemo(() => {
    if (workspace && workspace.folders.length > 0) return workspace.folders.map((f) => normalizePath(f.path));
    if (!currentFilePath) return [];
    if (git.repoRoot && pathContains(git.repoRoot, currentFilePath)) return [normalizePath(git.repoRoot)];
    return [parentPath(currentFilePath)];
  }, [workspace, currentFilePath, git.repoRoot]);
  const workspaceFolders = useMemo(() => workspace?.folders.map((f) => f.path) ?? null, [workspace]);
  const keyRows = useMemo(() => keyHelperRows(settings.keybindings, held, isMac), [settings.keybindings, held, isMac]);
  const palette = useMemo(() => paletteActions(page), [page]);

  // Stable handlers for the memoised views.
  const openPath = useCallback((p?: string) => void documents.openPaths(p), [documents]);
  const addFolder = useCallback(() => void wsStore.addFolder(), [wsStore]);
  const removeFolder = useCallback((p: string) => void wsStore.removeFolder(p), [wsStore]);
  const closeTab = useCallback((i: number) => void documents.closeTab(i), [documents]);
  const closeBulk = useCallback((k: BulkKind, i: number) => void documents.closeBulk(k, i), [documents]);
  const selectBranch = useCallback((branch: string) => void gitStore.selectBranch(branch), [gitStore]);
  const onSidebarResize = settingsStore.resizeSidebar;

  // A tab's view whose code is still loading: the view shown before stays until it is in.
  const shownContent = useRef<React.ReactNode>(null);
  let content: React.ReactNode;
  if (activeTab?.kind === "settings") {
    content = SettingsView && (
      <SettingsView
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
        onThemeChange={(theme) => settingsStore.update({ theme })}
        onFontSizeChange={(fontSize) => settingsStore.update({ fontSize })}
        onAutoSaveIntervalChange={(autoSaveInterval) => settingsStore.update({ autoSaveInterval })}
        onToggleToc={() => settingsStore.toggle("tocVisible")}
        onTogglePreview={() => settingsStore.toggle("previewVisible")}
        onToggleStatusBar={() => settingsStore.toggle("statusBarVisible")}
        onToggleAutoSave={() => settingsStore.toggle("autoSaveEnabled")}
        onToggleKeyHelper={() => settingsStore.toggle("keyHelperEnabled")}
        onToggleShowWelcome={() => settingsStore.toggle("showWelcomeOnStartup")}
        onToggleTypewriterMode={() => settingsStore.toggle("isTypewriterMode")}
        onToggleLineNumbers={settingsStore.toggleLineNumbers}
        onKeybindingChange={settingsStore.setKeybinding}
        onResetKeybindings={settingsStore.resetKeybindings}
        onGitProviderChange={gitStore.changeProvider}
      />
    );
  } else if (activeTab?.kind === "welcome") {
    content = (
      <WelcomeScreen
        recentFiles={settings.recentFiles}
        isUpdateAvailable={panels.updateAvailable}
        isMac={isMac}
        recentWorkspaces={settings.recentWorkspaces}
        activeWorkspaceName={workspace?.name ?? null}
        onOpenFile={openPath}
        onOpenInDirectory={(f: string) => void documents.openInDirectory(f)}
        onNewFile={tabsStore.newFile}
        onClearRecentFiles={settingsStore.clearRecentFiles}
        onOpenSettings={() => tabsStore.openSpecial("settings")}
        onUpdateCheck={() => panelsStore.set({ updateOpen: true })}
        onOpenWorkspace={(p?: string) => void wsStore.open(p)}
        onCreateWorkspace={() => void wsStore.create()}
      />
    );
  } else if (activeTab?.kind === "global-search") {
    content = GlobalSearchView && (
      <GlobalSearchView searchPaths={[...new Set(settings.recentFiles)]} onOpenFile={(p, line) => void documents.openPaths(p, line)} />
    );
  } else if (activeTab) {
    content = (
      <DocumentPane
        page={page}
        tab={activeTab}
        settings={settings}
        html={html}
        searchTerm={panels.findTerm}
        isSearchVisible={panels.findVisible}
        searchMatches={searchMatches}
        searchIndex={panels.findIndex}
      />
    );
  }
  if (content === null) content = shownContent.current;
  else shownContent.current = content;

  return (
    <div className="flex h-screen w-screen flex-col overflow-hidden bg-primary text-text-primary" data-testid="app">
      {CommandPalette && (
        <CommandPalette
          isOpen={panels.paletteOpen}
          onClose={() => panelsStore.set({ paletteOpen: false })}
          isTypewriterMode={settings.isTypewriterMode}
          hasWorkspace={!!workspace}
          {...palette}
        />
      )}
      {panels.graphShown && KnowledgeGraph && (
        <KnowledgeGraph
          workspaceRoot={wsStore.root(currentFilePath)}
          activeFilePath={currentFilePath}
          onClose={() => panelsStore.set({ graphShown: false })}
          onNodeClick={openPath}
        />
      )}
      {!zen && (
        <FindBar
          isVisible={panels.findVisible}
          onClose={panelsStore.closeFind}
          searchTerm={panels.findTerm}
          onSearchTermChange={(findTerm) => panelsStore.set({ findTerm })}
          matchCount={searchMatches.length}
          onNext={() => panelsStore.stepFind(searchMatches.length, 1)}
          onPrev={() => panelsStore.stepFind(searchMatches.length, -1)}
        />
      )}
      {ShortcutHelp && <ShortcutHelp isOpen={panels.helpOpen} onClose={() => panelsStore.set({ helpOpen: false })} />}
      <div className="flex min-h-0 flex-1">
        {!zen && settings.tocVisible && documentTab && (
          <>
            <Sidebar
              markdown={outline}
              html={html}
              onItemClick={view.goToHeading}
              width={settings.tocWidth}
              currentFilePath={currentFilePath}
              explorerRootPaths={explorerRootPaths}
              onOpenFilePath={openPath}
              onFileCreated={openPath}
              onFileDeleted={tabsStore.fileDeleted}
              onFileRenamed={tabsStore.fileRenamed}
              hasWorkspace={!!workspace}
              onAddFolder={addFolder}
              onRemoveFolder={removeFolder}
            />
            <Resizer onResize={onSidebarResize} />
          </>
        )}
        <div className="flex min-w-0 flex-1 flex-col">
          {!zen && (
            <TabBar
              openFiles={tabs}
              activeFileIndex={active}
              onTabSwitch={tabsStore.switchTo}
              onTabClose={closeTab}
              onTabCloseBulk={closeBulk}
              onReorderTabs={tabsStore.reorder}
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
            {gitPanelShown && GitPanel && (
              <>
                <Resizer onResize={panelsStore.resizeGitPanel} />
                <GitPanel
                  repoPath={git.repoRoot!}
                  currentFilePath={currentFilePath ?? undefined}
                  provider={settings.gitProvider}
                  width={panels.gitPanelWidth}
                />
              </>
            )}
          </div>
        </div>
      </div>
      {!zen && settings.statusBarVisible && documentTab && (
        <StatusBar
          markdown={outline}
          breadcrumbs={trail}
          hasUnsavedChanges={hasUnsavedChanges}
          currentBranch={git.currentBranch}
          branches={git.branches}
          onBranchSelect={selectBranch}
          gitDisabled={git.isBusy}
          gitCapabilities={git.gitCapabilities}
        />
      )}
      {GitActionsDialog && (
        <GitActionsDialog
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
      {settings.keyHelperEnabled && documentTab && !panels.paletteOpen && !panels.helpOpen && <KeyHelper rows={keyRows} />}
      {panels.updateOpen && UpdateDialog && (
        <UpdateDialog onClose={() => panelsStore.set({ updateOpen: false })} onUpdateAvailable={(updateAvailable) => panelsStore.set({ updateAvailable })} />
      )}
    </div>
  );
}
