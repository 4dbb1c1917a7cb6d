import { describe, expect, it, vi } from "vitest";
import { GitPanelStore, GitStore } from "../src/state/git";
import { buildStatusMap, editableChanges, diffLineKind, joinRepoPath, type GitProvider } from "../src/lib/git";
import { pendingCore, settle } from "./pendingCore";

type Call = { name: string; args: Record<string, unknown>; resolve: (v: unknown) => void; reject: (e: unknown) => void };

// A core whose answers the test gives by hand, in any order.
function harness(path: string | null = "/repo/a.md", provider: GitProvider = "system") {
  const calls: Call[] = [];
  const messages: { text: string; title?: string; kind?: string }[] = [];
  let current = path;
  let prov = provider;
  const setProvider = vi.fn((p: GitProvider) => {
    prov = p;
  });
  const store = new GitStore({
    invoke: <T,>(name: string, args: Record<string, unknown>) =>
      new Promise<T>((resolve, reject) => calls.push({ name, args, resolve: resolve as (v: unknown) => void, reject })),
    message: async (text, o) => {
      messages.push({ text, title: o.title, kind: o.kind });
    },
    getProvider: () => prov,
    setProvider,
    getCurrentPath: () => current,
  });
  const flush = () => new Promise((r) => setTimeout(r, 0));
  // Answers the oldest pending call of that name.
  const answer = async (name: string, value: unknown, fail = false) => {
    const i = calls.findIndex((c) => c.name === name);
    if (i < 0) throw new Error(`no pending ${name}; pending: ${calls.map((c) => c.name).join(",")}`);
    const [c] = calls.splice(i, 1);
    if (fail) c.reject(value);
    else c.resolve(value);
    await flush();
  };
  return { store, calls, messages, setProvider, answer, setPath: (p: string | null) => (current = p), flush };
}

const caps = (systemGitAvailable = true, fallbackReason: string | null = null) => ({
  systemGitAvailable,
  builtInAvailable: true,
  activeProvider: systemGitAvailable ? "system" : "builtin",
  fallbackReason,
});
const status = (files: { path: string; status: string }[], currentBranch = "main") => ({
  currentBranch,
  files: files.map((f) => ({ ...f, staged: false })),
});

async function fullRefresh(h: ReturnType<typeof harness>, root: string, files: { path: string; status: string }[], branches = ["main", "dev"]) {
  const done = h.store.refreshGit();
  await h.answer("git_repo_root", root);
  await h.answer("git_capabilities", caps());
  await h.answer("git_status", status(files));
  await h.answer("git_branch_list", { currentBranch: "main", branches });
  await done;
}

describe("refreshGit", () => {
  it("reads root, capabilities, status and branches in order and maps both path forms", async () => {
    const h = harness();
    await fullRefresh(h, "/repo", [{ path: "a.md", status: "modified" }]);
    const s = h.store.getSnapshot();
    expect(s.repoRoot).toBe("/repo");
    expect(s.currentBranch).toBe("main");
    expect(s.branches).toEqual(["main", "dev"]);
    expect(s.gitStatusByPath).toEqual({ "a.md": "modified", "/repo/a.md": "modified" });
    expect(s.errorMessage).toBeNull();
  });

  it("lets only the newest of two overlapping refreshes write the state", async () => {
    const h = harness("/old/a.md");
    const first = h.store.refreshGit();
    h.setPath("/new/b.md");
    const second = h.store.refreshGit();
    // The newer refresh finishes first...
    const rootCalls = h.calls.filter((c) => c.name === "git_repo_root");
    expect(rootCalls.map((c) => c.args.filePath)).toEqual(["/old/a.md", "/new/b.md"]);
    rootCalls[1].resolve("/new");
    h.calls.splice(h.calls.indexOf(rootCalls[1]), 1);
    await h.flush();
    await h.answer("git_capabilities", caps());
    await h.answer("git_status", status([{ path: "b.md", status: "added" }], "feature"));
    await h.answer("git_branch_list", { currentBranch: "feature", branches: ["feature"] });
    await second;
    // ...and the slow answer for the old document arrives afterwards.
    await h.answer("git_repo_root", "/old");
    await first;
    expect(h.calls).toEqual([]);
    const s = h.store.getSnapshot();
    expect(s.repoRoot).toBe("/new");
    expect(s.currentBranch).toBe("feature");
    expect(s.gitStatusByPath).toEqual({ "b.md": "added", "/new/b.md": "added" });
  });

  it("drops a stale failure too", async () => {
    const h = harness();
    const first = h.store.refreshGit();
    await h.answer("git_repo_root", "/repo");
    const second = h.store.refreshGit();
    await h.answer("git_capabilities", "boom", true); // belongs to the first
    await first;
    await h.answer("git_repo_root", "/repo");
    await h.answer("git_capabilities", caps());
    await h.answer("git_status", status([]));
    await h.answer("git_branch_list", { currentBranch: "main", branches: ["main"] });
    await second;
    expect(h.store.getSnapshot().errorMessage).toBeNull();
    expect(h.store.getSnapshot().gitCapabilities).not.toBeNull();
  });

  it("clears the repository and asks only for capabilities without a document", async () => {
    const h = harness();
    await fullRefresh(h, "/repo", [{ path: "a.md", status: "modified" }]);
    h.setPath(null);
    const done = h.store.refreshGit();
    expect(h.calls.map((c) => [c.name, c.args])).toEqual([["git_capabilities", { provider: "system" }]]);
    await h.answer("git_capabilities", caps());
    await done;
    const s = h.store.getSnapshot();
    expect([s.repoRoot, s.currentBranch, s.branches, s.changes, s.gitStatusByPath]).toEqual([null, null, [], [], {}]);
  });

  it("treats a document outside any repository like an untitled one", async () => {
    const h = harness();
    const done = h.store.refreshGit();
    await h.answer("git_repo_root", null);
    expect(h.calls.map((c) => c.name)).toEqual(["git_capabilities"]);
    await h.answer("git_capabilities", "no caps", true);
    await done;
    expect(h.store.getSnapshot().gitCapabilities).toBeNull();
    expect(h.store.getSnapshot().repoRoot).toBeNull();
  });

  it("switches to built-in when system git is missing and keeps the reason without a repository", async () => {
    const h = harness(null);
    const done = h.store.refreshGit();
    await h.answer("git_capabilities", caps(false, "git not found"));
    await done;
    expect(h.setProvider).toHaveBeenCalledWith("builtin");
    expect(h.store.getSnapshot().errorMessage).toBe("git not found");
  });

  it("uses the default notice when the fallback has no reason, and clears it at the end in a repository", async () => {
    const h = harness();
    const done = h.store.refreshGit();
    await h.answer("git_repo_root", "/repo");
    await h.answer("git_capabilities", caps(false, null));
    expect(h.store.getSnapshot().errorMessage).toBe("System Git is unavailable. Switched to built-in Git.");
    expect(h.calls[0].args.provider).toBe("builtin");
    await h.answer("git_status", status([]));
    await h.answer("git_branch_list", { currentBranch: "", branches: [] });
    await done;
    expect(h.store.getSnapshot().errorMessage).toBeNull();
    expect(h.store.getSnapshot().currentBranch).toBe("main");
  });

  it("empties the changes on a failed status but keeps root, branch and branches", async () => {
    const h = harness();
    await fullRefresh(h, "/repo", [{ path: "a.md", status: "modified" }]);
    const done = h.store.refreshGit();
    await h.answer("git_repo_root", "/repo");
    await h.answer("git_capabilities", caps());
    await h.answer("git_status", "fatal: bad index", true);
    await done;
    const s = h.store.getSnapshot();
    expect([s.errorMessage, s.changes, s.gitStatusByPath, s.repoRoot, s.currentBranch]).toEqual(["fatal: bad index", [], {}, "/repo", "main"]);
  });
});

describe("Git operations", () => {
  it("keeps a failed commit's error through the refresh that follows closing its dialog", async () => {
    const h = harness();
    await fullRefresh(h, "/repo", [{ path: "a.md", status: "modified" }]);
    h.store.openDialog();
    const commit = h.store.commit("  fix  ", ["a.md"]);
    expect(h.store.getSnapshot().isBusy).toBe(true);
    expect(h.calls[0].args).toEqual({ repoPath: "/repo", message: "fix", selectedPaths: ["a.md"], provider: "system" });
    await h.answer("git_commit", "nothing to commit", true);
    await commit;
    expect(h.messages).toEqual([{ text: "nothing to commit", title: "Git commit failed", kind: "error" }]);
    // Closing the native dialog gives the window the focus back, which refreshes.
    await fullRefresh(h, "/repo", [{ path: "a.md", status: "modified" }]);
    const s = h.store.getSnapshot();
    expect(s.errorMessage).toBe("nothing to commit");
    expect(s.isDialogOpen).toBe(true);
    expect(s.isBusy).toBe(false);
    // The user acting again ends it.
    h.store.closeDialog();
    await fullRefresh(h, "/repo", []);
    expect(h.store.getSnapshot().errorMessage).toBeNull();
  });

  it("refreshes and closes the dialog after a successful commit", async () => {
    const h = harness();
    await fullRefresh(h, "/repo", [{ path: "a.md", status: "modified" }]);
    h.store.openDialog();
    const commit = h.store.commit("msg", ["a.md"]);
    await h.answer("git_commit", null);
    await h.answer("git_repo_root", "/repo");
    await h.answer("git_capabilities", caps());
    await h.answer("git_status", status([]));
    await h.answer("git_branch_list", { currentBranch: "main", branches: ["main"] });
    await commit;
    const s = h.store.getSnapshot();
    expect([s.isDialogOpen, s.isBusy, s.gitStatusByPath]).toEqual([false, false, {}]);
  });

  it("refuses a second operation while one runs", async () => {
    const h = harness();
    await fullRefresh(h, "/repo", []);
    const first = h.store.selectBranch("dev");
    await h.store.selectBranch("main");
    await h.store.commit("m", ["a.md"]);
    await h.store.rebase("dev");
    expect(h.calls.map((c) => c.name)).toEqual(["git_checkout"]);
    expect(h.calls[0].args).toEqual({ repoPath: "/repo", branch: "dev", provider: "system", autoStash: true });
    await h.answer("git_checkout", "error: would be overwritten", true);
    await first;
    expect(h.messages[0]).toEqual({ text: "error: would be overwritten", title: "Git checkout failed", kind: "error" });
    expect(h.store.getSnapshot().isBusy).toBe(false);
  });

  it("does nothing without a repository or a branch name", async () => {
    const h = harness();
    await h.store.selectBranch("dev");
    await h.store.commit("m", ["a.md"]);
    expect(h.calls).toEqual([]);
  });

  // A stash that could not be restored is no failure of the operation, but the user must
  // see it wherever the operation started (the branch picker has no error line).
  it.each([
    ["checkout", "Checkout", "git_checkout", (h: ReturnType<typeof harness>) => h.store.selectBranch("dev")],
    ["rebase", "Rebase", "git_rebase", (h: ReturnType<typeof harness>) => h.store.rebase("dev")],
  ] as const)("a failed stash pop after a %s is told in a warning and kept in the error", async (_n, title, command, start) => {
    for (const popError of ["CONFLICT (content): Merge conflict in a.md", null]) {
      const h = harness();
      await fullRefresh(h, "/repo", []);
      h.store.openDialog();
      const op = start(h);
      await h.answer(command, { providerUsed: "system", autoStashApplied: true, autoStashPopError: popError });
      await h.answer("git_repo_root", "/repo");
      await h.answer("git_capabilities", caps());
      await h.answer("git_status", status([]));
      await h.answer("git_branch_list", { currentBranch: "dev", branches: ["main", "dev"] });
      await op;
      const s = h.store.getSnapshot();
      expect(h.messages).toEqual(popError ? [{ text: popError, title, kind: "warning" }] : []);
      expect([s.errorMessage, s.currentBranch, s.isBusy]).toEqual([popError, "dev", false]);
      // The rest of the success path is unchanged: a rebase closes the actions dialog.
      expect(s.isDialogOpen).toBe(command === "git_checkout");
    }
  });

  it("rebases with auto-stash and reports a failure under its own title", async () => {
    const h = harness();
    await fullRefresh(h, "/repo", []);
    h.store.openDialog();
    const op = h.store.rebase("dev");
    expect(h.calls[0]).toMatchObject({ name: "git_rebase", args: { repoPath: "/repo", ontoBranch: "dev", provider: "system", autoStash: true } });
    await h.answer("git_rebase", "CONFLICT", true);
    await op;
    expect(h.messages[0].title).toBe("Git rebase failed");
    expect(h.store.getSnapshot().isDialogOpen).toBe(true);
    expect(h.store.getSnapshot().errorMessage).toBe("CONFLICT");
  });
});

describe("provider change", () => {
  it("refuses system when capabilities say it is missing, with a warning", async () => {
    const h = harness(null, "builtin");
    const done = h.store.refreshGit();
    await h.answer("git_capabilities", caps(false, null));
    await done;
    h.store.changeProvider("system");
    await h.flush();
    expect(h.setProvider).toHaveBeenLastCalledWith("builtin");
    expect(h.messages).toEqual([
      { text: "System Git was not found in PATH. Built-in Git remains enabled.", title: "System Git unavailable", kind: "warning" },
    ]);
  });

  it("takes the requested provider when capabilities are unknown", () => {
    const h = harness(null, "builtin");
    h.store.changeProvider("system");
    expect(h.setProvider).toHaveBeenLastCalledWith("system");
    expect(h.messages).toEqual([]);
  });
});

describe("Git helpers", () => {
  it.each([
    ["C:\\repo\\", "notes\\a.md", "C:/repo/notes/a.md"],
    ["/repo/", "/a.md", "/repo/a.md"],
    ["/repo", "a.md", "/repo/a.md"],
  ])("joins %j and %j", (root, path, joined) => expect(joinRepoPath(root, path)).toBe(joined));

  it("maps each change under both keys", () => {
    expect(buildStatusMap("C:\\repo\\", [{ path: "n\\a.md", status: "added", staged: true }])).toEqual({
      "n\\a.md": "added",
      "C:/repo/n/a.md": "added",
    });
  });

  it("lists only Markdown and text files as editable changes", () => {
    const c = (path: string) => ({ path, status: "modified", staged: false });
    expect(editableChanges([c("README"), c("Notes.MD"), c("img.png"), c("a.txt"), c("b.markdown"), c("md")]).map((x) => x.path)).toEqual([
      "Notes.MD",
      "a.txt",
      "b.markdown",
      "md",
    ]);
  });

  it.each([
    ["+++ b/a.md", "added"],
    ["--- a/a.md", "removed"],
    ["+new", "added"],
    ["-old", "removed"],
    ["@@ -1 +1 @@", "hunk"],
    [" same", "context"],
    ["diff --git a/a.md b/a.md", "context"],
  ])("diff line %j is %s", (line, kind) => expect(diffLineKind(line)).toBe(kind));
});

describe("Git panel reads", () => {
  const commit = (hash: string) => ({ hash, message: `m ${hash}`, author: "A", date: "2026-01-01" });

  it("shows the newest history read: a cancelled read's late answer and a failure change nothing", async () => {
    const core = pendingCore();
    const store = new GitPanelStore({ invoke: core.invoke });
    const cancelA = store.loadHistory("/a", "builtin");
    expect(core.calls.map((c) => c.args)).toEqual([{ repoPath: "/a", limit: 20, provider: "builtin" }]);
    cancelA();
    store.loadHistory("/b", "system");
    const [a, b] = core.calls.splice(0);
    b.resolve([commit("b1")]);
    a.resolve([commit("a1")]);
    await settle();
    expect(store.getSnapshot().commits.map((c) => c.hash)).toEqual(["b1"]);
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    store.loadHistory("/b", "system");
    await core.fail("git_commit_history", "not a repository");
    expect(log).toHaveBeenCalledWith("Failed to load commit history:", "not a repository");
    expect(store.getSnapshot().commits.map((c) => c.hash)).toEqual(["b1"]);
    log.mockRestore();
    store.loadHistory("/b", "system");
    await core.answer("git_commit_history", null);
    expect(store.getSnapshot().commits).toEqual([]);
    store.loadHistory("", "system");
    expect(core.calls).toEqual([]);
  });

  it("reads a diff only with a file, and drops the answer for a file that was left", async () => {
    const core = pendingCore();
    const store = new GitPanelStore({ invoke: core.invoke });
    for (const file of [null, undefined, ""]) store.loadDiff("/r", file, "builtin");
    store.loadDiff("", "/r/a.md", "builtin");
    expect(core.calls).toEqual([]);
    const cancelA = store.loadDiff("/r", "/r/a.md", "builtin");
    expect(core.calls[0].args).toEqual({ repoPath: "/r", filePath: "/r/a.md", provider: "builtin" });
    cancelA();
    store.loadDiff("/r", "/r/b.md", "builtin");
    const [a, b] = core.calls.splice(0);
    b.resolve("+b");
    a.resolve("+a");
    await settle();
    expect(store.getSnapshot().diff).toBe("+b");
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    store.loadDiff("/r", "/r/b.md", "builtin");
    await core.fail("git_file_diff", "gone");
    expect(log).toHaveBeenCalledWith("Failed to load file diff:", "gone");
    expect(store.getSnapshot().diff).toBe("+b");
    log.mockRestore();
    store.loadDiff("/r", "/r/b.md", "builtin");
    await core.answer("git_file_diff", null);
    expect(store.getSnapshot().diff).toBe("");
  });
});
