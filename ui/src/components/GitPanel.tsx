// The Git side panel: the repository's recent commits and the current file's diff, read
// by its store (state/git).
import { useEffect, useState } from "react";
import { FileText, History } from "lucide-react";
import { useStore } from "../hooks/useStore";
import { diffLineKind, type DiffLineKind, type GitProvider } from "../lib/git";
import { GitPanelStore } from "../state/git";

export type GitPanelProps = {
  repoPath: string;
  currentFilePath?: string | null;
  provider: GitProvider;
  width: number;
};

const DIFF_LINE: Record<DiffLineKind, string> = {
  added: "bg-green-500/10 text-green-500",
  removed: "bg-red-500/10 text-red-500",
  hunk: "bg-accent/10 text-accent/60",
  context: "text-text-primary/50",
};

export default function GitPanel({ repoPath, currentFilePath, provider, width }: GitPanelProps) {
  const [tab, setTab] = useState<"history" | "diff">("history");
  const [store] = useState(() => new GitPanelStore());
  const { commits, diff } = useStore(store);

  useEffect(() => store.loadHistory(repoPath, provider), [store, repoPath, provider]);

  useEffect(() => {
    if (tab !== "diff") return;
    return store.loadDiff(repoPath, currentFilePath, provider);
  }, [store, tab, repoPath, currentFilePath, provider]);

  const tabButton = (id: "history" | "diff", label: string, Icon: typeof History) => (
    <button
      type="button"
      onClick={() => setTab(id)}
      className={`flex flex-1 items-center justify-center gap-1.5 border-b-2 py-2.5 text-xs font-medium transition-colors ${
        tab === id ? "border-accent text-accent" : "border-transparent text-text-muted hover:text-text-primary"
      }`}
    >
      <Icon size={14} />
      {label}
    </button>
  );

  return (
    <aside className="flex h-full shrink-0 flex-col border-l border-border bg-secondary text-text-primary" style={{ width }} data-testid="git-panel">
      <div className="flex border-b border-border">
        {tabButton("history", "History", History)}
        {tabButton("diff", "File Diff", FileText)}
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {tab === "history" ? (
          commits.length === 0 ? (
            <div className="p-6 text-center text-xs text-text-muted">No history found</div>
          ) : (
            <ul className="space-y-2 p-3" data-testid="git-history">
              {commits.map((c) => (
                <li key={c.hash} className="rounded-lg border border-border bg-primary/60 p-3">
                  <div className="flex items-center justify-between gap-2 font-mono text-[11px]">
                    <span className="text-accent">{c.hash.slice(0, 7)}</span>
                    <span className="text-text-muted">{c.date}</span>
                  </div>
                  <p className="mt-1.5 line-clamp-2 text-xs leading-snug">{c.message}</p>
                  <div className="mt-2 flex items-center gap-1.5 text-[11px] text-text-muted">
                    <span className="flex h-4 w-4 items-center justify-center rounded-full bg-accent/20 text-[9px] font-bold text-accent">
                      {c.author.charAt(0).toUpperCase()}
                    </span>
                    {c.author}
                  </div>
                </li>
              ))}
            </ul>
          )
        ) : diff === "" ? (
          <div className="p-6 text-center text-xs text-text-muted">No local changes</div>
        ) : (
          <div className="overflow-x-auto py-2 font-mono text-[10px]" data-testid="git-diff">
            <div className="min-w-max">
              {diff.split("\n").map((line, i) => (
                <div key={i} className={`min-h-[1.2rem] whitespace-pre px-3 leading-[1.2rem] ${DIFF_LINE[diffLineKind(line)]}`} data-kind={diffLineKind(line)}>
                  {line}
                </div>
              ))}
            </div>
          </div>
        )}
      </div>
    </aside>
  );
}
