// The page's Git state for the repository of the current document, the one routine that
// refreshes it from the core (`refreshGit`), and the checkout, commit, rebase and provider
// handlers; and the Git panel's commit list and file diff. Views only read the state;
// they act through the stores' methods.
import { errorText } from "../lib/errors";
import { invoke as platformInvoke, message as platformMessage, type Invoke, type MessageOptions } from "../platform";
import {
  buildStatusMap,
  type CommitInfo,
  type GitCapabilities,
  type GitFileStatus,
  type GitProvider,
} from "../lib/git";
import { Store } from "./store";

export type GitState = {
  repoRoot: string | null;
  currentBranch: string | null;
  branches: string[];
  changes: GitFileStatus[];
  gitStatusByPath: Record<string, string>;
  gitCapabilities: GitCapabilities | null;
  errorMessage: string | null;
  isBusy: boolean;
  isDialogOpen: boolean;
};

export const initialGitState: GitState = {
  repoRoot: null,
  currentBranch: null,
  branches: [],
  changes: [],
  gitStatusByPath: {},
  gitCapabilities: null,
  errorMessage: null,
  isBusy: false,
  isDialogOpen: false,
};

export type GitDeps = {
  invoke: Invoke;
  message: (text: string, options: MessageOptions) => Promise<void>;
  // The provider is a user setting kept by the page state.
  getProvider: () => GitProvider;
  setProvider: (provider: GitProvider) => void;
  // Path of the current document; null for untitled and special tabs.
  getCurrentPath: () => string | null;
};

const FALLBACK_NOTICE = "System Git is unavailable. Switched to built-in Git.";
const UNAVAILABLE_WARNING = "System Git was not found in PATH. Built-in Git remains enabled.";

export class GitStore {
  private state: GitState = initialGitState;
  private listeners = new Set<() => void>();
  // Refreshes overlap freely; each takes a number and only the newest may write.
  private refreshSeq = 0;
  // An operation's error (or a failed stash pop) stays until the user acts again, so
  // the refresh that follows closing its dialog does not wipe it.
  private errorIsSticky = false;
  private deps: GitDeps;

  constructor(deps: Partial<GitDeps> & Pick<GitDeps, "getProvider" | "setProvider" | "getCurrentPath">) {
    this.deps = {
      invoke: platformInvoke,
      message: platformMessage,
      ...deps,
    };
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): GitState => this.state;

  private set(patch: Partial<GitState>): void {
    this.state = { ...this.state, ...patch };
    for (const l of this.listeners) l();
  }

  private setError(text: string | null, sticky = false): void {
    this.errorIsSticky = sticky;
    this.set({ errorMessage: text });
  }

  // Error text written by a refresh; an operation's error is kept instead.
  private setRefreshError(text: string | null): void {
    if (!this.errorIsSticky) this.set({ errorMessage: text });
  }

  private applyFallback(caps: GitCapabilities): void {
    if (!caps.systemGitAvailable && this.deps.getProvider() === "system") {
      this.deps.setProvider("builtin");
      this.setRefreshError(caps.fallbackReason ?? FALLBACK_NOTICE);
    }
  }

  private clearRepository(): void {
    this.set({ repoRoot: null, currentBranch: null, branches: [], changes: [], gitStatusByPath: {} });
  }

  private async capabilitiesOnly(isCurrent: () => boolean): Promise<void> {
    this.clearRepository();
    try {
      const caps = await this.deps.invoke("git_capabilities", { provider: this.deps.getProvider() });
      if (!isCurrent()) return;
      this.set({ gitCapabilities: caps });
      this.applyFallback(caps);
    } catch {
      if (isCurrent()) this.set({ gitCapabilities: null });
    }
  }

  refreshGit = async (): Promise<void> => {
    const seq = ++this.refreshSeq;
    const isCurrent = () => seq === this.refreshSeq;
    const path = this.deps.getCurrentPath();
    if (!path) return this.capabilitiesOnly(isCurrent);
    try {
      const root = await this.deps.invoke("git_repo_root", { filePath: path });
      if (!isCurrent()) return;
      if (root === null) return this.capabilitiesOnly(isCurrent);
      this.set({ repoRoot: root });
      try {
        const caps = await this.deps.invoke("git_capabilities", { repoPath: root, provider: this.deps.getProvider() });
        if (!isCurrent()) return;
        this.set({ gitCapabilities: caps });
        this.applyFallback(caps);
      } catch (e) {
        if (isCurrent()) this.set({ gitCapabilities: null });
        throw e;
      }
      const status = await this.deps.invoke("git_status", { repoPath: root, provider: this.deps.getProvider() });
      if (!isCurrent()) return;
      const list = await this.deps.invoke("git_branch_list", { repoPath: root, provider: this.deps.getProvider() });
      if (!isCurrent()) return;
      const files = status?.files ?? [];
      this.set({
        currentBranch: list?.currentBranch || status?.currentBranch || null,
        branches: list?.branches ?? [],
        changes: files,
        gitStatusByPath: buildStatusMap(root, files),
      });
      this.setRefreshError(null);
    } catch (e) {
      if (!isCurrent()) return;
      this.set({ gitStatusByPath: {}, changes: [] });
      this.setRefreshError(errorText(e));
    }
  };

  // Starts an operation when none runs; the user acting again ends a kept error.
  private begin(): boolean {
    if (this.state.isBusy) return false;
    this.errorIsSticky = false;
    this.set({ isBusy: true });
    return true;
  }

  private async fail(title: string, e: unknown): Promise<void> {
    const text = errorText(e);
    this.setError(text, true);
    await this.tell(text, title, "error");
  }

  private async tell(text: string, title: string, kind: "error" | "warning"): Promise<void> {
    try {
      await this.deps.message(text, { title, kind });
    } catch (err) {
      console.error("Failed to show message dialog:", err);
    }
  }

  selectBranch = async (branch: string): Promise<void> => {
    const repoPath = this.state.repoRoot;
    if (!repoPath || !branch || !this.begin()) return;
    try {
      const result = await this.deps.invoke("git_checkout", {
        repoPath,
        branch,
        provider: this.deps.getProvider(),
        autoStash: true,
      });
      await this.refreshGit();
      if (result?.autoStashPopError) {
        // The checkout worked but the user's changes did not come back cleanly (the stash
        // is kept): said wherever the checkout was started, not only in the actions dialog.
        this.setError(result.autoStashPopError, true);
        await this.tell(result.autoStashPopError, "Checkout", "warning");
      }
    } catch (e) {
      await this.fail("Git checkout failed", e);
    } finally {
      this.set({ isBusy: false });
    }
  };

  commit = async (message: string, selectedPaths: string[]): Promise<void> => {
    const repoPath = this.state.repoRoot;
    if (!repoPath || !this.begin()) return;
    try {
      await this.deps.invoke("git_commit", {
        repoPath,
        message: message.trim(),
        selectedPaths,
        provider: this.deps.getProvider(),
      });
      await this.refreshGit();
      this.set({ isDialogOpen: false });
    } catch (e) {
      await this.fail("Git commit failed", e);
    } finally {
      this.set({ isBusy: false });
    }
  };

  rebase = async (ontoBranch: string): Promise<void> => {
    const repoPath = this.state.repoRoot;
    if (!repoPath || !this.begin()) return;
    try {
      const result = await this.deps.invoke("git_rebase", {
        repoPath,
        ontoBranch,
        provider: this.deps.getProvider(),
        autoStash: true,
      });
      await this.refreshGit();
      if (result?.autoStashPopError) this.setError(result.autoStashPopError, true);
      this.set({ isDialogOpen: false });
      if (result?.autoStashPopError) await this.tell(result.autoStashPopError, "Rebase", "warning");
    } catch (e) {
      await this.fail("Git rebase failed", e);
    } finally {
      this.set({ isBusy: false });
    }
  };

  changeProvider = (requested: GitProvider): void => {
    const caps = this.state.gitCapabilities;
    if (requested === "system" && caps && !caps.systemGitAvailable) {
      void this.tell(caps.fallbackReason ?? UNAVAILABLE_WARNING, "System Git unavailable", "warning");
      this.deps.setProvider("builtin");
      return;
    }
    this.deps.setProvider(requested);
  };

  openDialog = (): void => this.set({ isDialogOpen: true });

  // Closing the dialog is the user acting on what it showed.
  closeDialog = (): void => {
    this.errorIsSticky = false;
    this.set({ isDialogOpen: false });
  };
}

export type GitPanelState = { commits: CommitInfo[]; diff: string };

// The side panel's reads. Each returns its cancel: the answer of a read the panel no
// longer wants (another repository, file or provider, or the panel gone) is dropped. A
// failure goes to the console and leaves what is shown.
export class GitPanelStore extends Store<GitPanelState> {
  private invoke: Invoke;

  constructor(deps: { invoke?: Invoke } = {}) {
    super({ commits: [], diff: "" });
    this.invoke = deps.invoke ?? platformInvoke;
  }

  loadHistory = (repoPath: string, provider: GitProvider): (() => void) => {
    if (!repoPath) return () => {};
    return this.read(
      this.invoke("git_commit_history", { repoPath, limit: 20, provider }),
      (c) => this.setState({ ...this.state, commits: c ?? [] }),
      "Failed to load commit history:",
    );
  };

  loadDiff = (repoPath: string, filePath: string | null | undefined, provider: GitProvider): (() => void) => {
    if (!repoPath || !filePath) return () => {};
    return this.read(
      this.invoke("git_file_diff", { repoPath, filePath, provider }),
      (d) => this.setState({ ...this.state, diff: d ?? "" }),
      "Failed to load file diff:",
    );
  };

  private read<T>(answer: Promise<T>, show: (value: T) => void, failure: string): () => void {
    let live = true;
    answer.then((v) => live && show(v)).catch((e) => console.error(failure, e));
    return () => {
      live = false;
    };
  }
}
