// The core's commands: each name with the arguments it reads and the value it answers.
// `invoke` in ./index takes only these names, so a misspelt command or a missing argument
// fails the type check. The C++ tests read the keys of `Commands` and compare them with
// the dispatcher's table, so keep one command per line at this indent.

// The records the commands answer, as the core writes them.
export type FileEntry = { name: string; path: string; is_dir: boolean };
export type FileSnapshot = { path: string; exists: boolean; modifiedMs: number | null; content: string | null };
export type SearchResult = { path: string; name: string; snippet: string; line: number };
export type GraphNode = { id: string; name: string; path: string };
export type GraphLink = { source: string; target: string };
export type KnowledgeGraph = { nodes: GraphNode[]; links: GraphLink[] };
export type GitProvider = "system" | "builtin";
export type GitCapabilities = {
  systemGitAvailable: boolean;
  builtInAvailable: boolean;
  activeProvider: string;
  fallbackReason: string | null;
};
export type GitFileStatus = { path: string; status: string; staged: boolean };
export type GitStatus = { currentBranch: string; files: GitFileStatus[] };
export type BranchList = { currentBranch: string; branches: string[] };
export type GitOperationResult = { providerUsed: string; autoStashApplied: boolean; autoStashPopError: string | null };
export type CommitInfo = { hash: string; author: string; date: string; message: string };

// Commands that write and have nothing to tell answer this fixed text.
type Done = "ok";
type Git = { repoPath: string; provider?: GitProvider };

export type Commands = {
  parse_markdown: { args: { content: string }; reply: string };
  open_file: { args: { path: string }; reply: string };
  save_file: { args: { path: string; content: string }; reply: "File saved successfully" };
  create_file: { args: { path: string }; reply: Done };
  create_directory: { args: { path: string }; reply: Done };
  rename_path: { args: { oldPath: string; newPath: string }; reply: Done };
  delete_path: { args: { path: string }; reply: Done };
  read_dir: { args: { path: string }; reply: FileEntry[] };
  file_snapshots: { args: { paths: string[] }; reply: FileSnapshot[] };
  find_workspace: { args: { startPath: string }; reply: string | null };
  load_workspace: { args: { path: string }; reply: string };
  save_workspace: { args: { path: string; data: string }; reply: Done };
  load_user_settings: { args: Record<string, never>; reply: string };
  save_user_settings: { args: { settings: string }; reply: Done };
  save_image_asset: { args: { targetDir: string; filename: string; base64Data: string }; reply: string };
  search_workspace: { args: { paths: string[]; query: string }; reply: SearchResult[] };
  resolve_wikilink: { args: { name: string; workspaceRoot: string }; reply: string | null };
  get_backlinks: { args: { filePath: string; workspaceRoot: string }; reply: FileEntry[] };
  get_knowledge_graph: { args: { workspaceRoot: string }; reply: KnowledgeGraph };
  git_capabilities: { args: { repoPath?: string; provider?: GitProvider }; reply: GitCapabilities };
  git_repo_root: { args: { filePath: string }; reply: string | null };
  git_status: { args: Git; reply: GitStatus };
  git_branch_list: { args: Git; reply: BranchList };
  git_checkout: { args: Git & { branch: string; autoStash?: boolean }; reply: GitOperationResult };
  git_rebase: { args: Git & { ontoBranch: string; autoStash?: boolean }; reply: GitOperationResult };
  git_commit: { args: Git & { message: string; selectedPaths: string[] }; reply: null };
  git_commit_history: { args: Git & { limit: number }; reply: CommitInfo[] };
  git_file_diff: { args: Git & { filePath: string }; reply: string };
};

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]["args"];
export type CommandReply<K extends CommandName> = Commands[K]["reply"];

// The shape of `invoke` for core commands; stores take one of these so tests can pass a fake.
export type Invoke = <K extends CommandName>(name: K, args: CommandArgs<K>) => Promise<CommandReply<K>>;
