// Props of the views that plug into the App's slots (see slots.ts).
import type { GitCapabilities } from "../components/StatusBar";
import type { Keybinding, Keybindings } from "../state/keybindings";

type Fn = () => void;

export type CommandPaletteProps = {
  isOpen: boolean;
  onClose: Fn;
  isTypewriterMode: boolean;
  hasWorkspace: boolean;
  onNewFile: Fn;
  onOpenFile: Fn;
  onOpenGlobalSearch: Fn;
  onSaveFile: Fn;
  onTogglePreview: Fn;
  onToggleToc: Fn;
  onToggleStatusBar: Fn;
  onToggleZenMode: Fn;
  onToggleTypewriterMode: Fn;
  onToggleBacklinks: Fn;
  onToggleGitDashboard: Fn;
  onOpenGitActions: Fn;
  onRefreshGit: Fn;
  onToggleGraph: Fn;
  onOpenWorkspace: Fn;
  onCreateWorkspace: Fn;
  onAddFolderToWorkspace: Fn;
  onCloseWorkspace: Fn;
  onOpenSettings: Fn;
  onUpdateCheck: Fn;
};

export type FindBarProps = {
  isVisible: boolean;
  onClose: Fn;
  searchTerm: string;
  onSearchTermChange: (t: string) => void;
  matchCount: number;
  onNext: Fn;
  onPrev: Fn;
};

export type ShortcutHelpProps = { isOpen: boolean; onClose: Fn };

export type KnowledgeGraphProps = {
  workspaceRoot: string | null;
  activeFilePath: string | null;
  onClose: Fn;
  onNodeClick: (path: string) => void;
};

export type SettingsViewProps = {
  theme: string;
  fontSize: number;
  isTocVisible: boolean;
  isPreviewVisible: boolean;
  isStatusBarVisible: boolean;
  isAutoSaveEnabled: boolean;
  autoSaveInterval: number;
  showLineNumbers: boolean;
  isKeyHelperEnabled: boolean;
  showWelcomeOnStartup: boolean;
  isTypewriterMode: boolean;
  keybindings: Keybindings;
  gitProvider: string;
  gitCapabilities: GitCapabilities | null;
  onThemeChange: (id: string) => void;
  onFontSizeChange: (px: number) => void;
  onAutoSaveIntervalChange: (s: number) => void;
  onToggleToc: Fn;
  onTogglePreview: Fn;
  onToggleStatusBar: Fn;
  onToggleAutoSave: Fn;
  onToggleKeyHelper: Fn;
  onToggleShowWelcome: Fn;
  onToggleTypewriterMode: Fn;
  onToggleLineNumbers: Fn;
  onKeybindingChange: (id: string, b: Keybinding) => void;
  onResetKeybindings: Fn;
  onGitProviderChange: (p: string) => void;
};

export type WelcomeScreenProps = {
  recentFiles: string[];
  isUpdateAvailable: boolean;
  isMac: boolean;
  recentWorkspaces: string[];
  activeWorkspaceName: string | null;
  onOpenFile: (path?: string) => void;
  onOpenInDirectory: (folder: string) => void;
  onNewFile: Fn;
  onClearRecentFiles: Fn;
  onOpenSettings: Fn;
  onUpdateCheck: Fn;
  onOpenWorkspace: (path?: string) => void;
  onCreateWorkspace: Fn;
};

export type GlobalSearchViewProps = { searchPaths: string[]; onOpenFile: (path: string, line?: number) => void };

export type GitPanelProps = { repoPath: string; currentFilePath?: string; provider: string; width: number };

export type GitActionsDialogProps = {
  isOpen: boolean;
  isBusy: boolean;
  repoRoot: string | null;
  changes: unknown[];
  branches: string[];
  currentBranch: string | null;
  errorMessage: string | null;
  onClose: Fn;
  onCommit: (message: string, paths: string[]) => void;
  onRebase: (onto: string) => void;
};

export type UpdateDialogProps = { onClose: Fn; onUpdateAvailable: (flag: boolean) => void };
