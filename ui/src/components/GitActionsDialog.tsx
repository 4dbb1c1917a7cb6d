// The Git actions dialog: commit selected files and rebase onto another local branch.
import { useEffect, useRef, useState } from "react";
import { Check, ChevronsUpDown } from "lucide-react";
import { editableChanges, rebaseCandidates, type GitFileStatus } from "../lib/git";
import { folderKey } from "../lib/paths";

export type GitActionsDialogProps = {
  isOpen: boolean;
  isBusy: boolean;
  repoRoot: string | null;
  changes: GitFileStatus[];
  branches: string[];
  currentBranch: string | null;
  errorMessage: string | null;
  onClose: () => void;
  onCommit: (message: string, paths: string[]) => void;
  onRebase: (branch: string) => void;
};

export default function GitActionsDialog(p: GitActionsDialogProps) {
  const [message, setMessage] = useState("");
  const [selected, setSelected] = useState<string[]>([]);
  const [target, setTarget] = useState("");
  const [menuOpen, setMenuOpen] = useState(false);

  const editable = editableChanges(p.changes);
  const candidates = rebaseCandidates(p.branches, p.currentBranch);

  // A refresh replaces the lists even when nothing changed (the window regaining the focus
  // after an error dialog does so): the selection follows only a real change, and the
  // typed message stays until the dialog is closed.
  const contentKey = JSON.stringify([p.changes, p.branches, p.currentBranch]);
  const shownKey = useRef<string | null>(null);
  useEffect(() => {
    if (!p.isOpen) {
      shownKey.current = null;
      return;
    }
    if (shownKey.current === contentKey) return;
    if (shownKey.current === null) setMessage("");
    shownKey.current = contentKey;
    setSelected(editable.map((c) => c.path));
    setTarget(candidates[0] ?? "");
    setMenuOpen(false);
  }, [p.isOpen, contentKey]);

  if (!p.isOpen) return null;

  const toggle = (path: string, on: boolean) =>
    setSelected((s) => (on ? (s.includes(path) ? s : [...s, path]) : s.filter((x) => x !== path)));
  const trimmed = message.trim();
  const canCommit = !p.isBusy && selected.length > 0 && trimmed !== "";
  const canRebase = !p.isBusy && target !== "";

  const sectionTitle = "mb-2 text-[11px] font-semibold uppercase tracking-wider text-text-muted";
  return (
    <div className="fixed inset-0 z-[65] flex items-center justify-center bg-black/60 p-4 backdrop-blur-sm" onClick={p.onClose} data-testid="git-actions">
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Git Actions"
        className="flex max-h-[85vh] w-[640px] max-w-[95vw] flex-col rounded-xl border border-border bg-primary text-text-primary shadow-2xl"
        onClick={(e) => e.stopPropagation()}
      >
        <div className="flex items-start justify-between gap-4 border-b border-border px-5 py-4">
          <div className="min-w-0">
            <h2 className="text-base font-semibold">Git Actions</h2>
            <div className="mt-0.5 truncate text-xs text-text-muted">{p.repoRoot !== null ? folderKey(p.repoRoot) : "No repository detected"}</div>
          </div>
          <button type="button" onClick={p.onClose} className="rounded-md border border-border px-3 py-1 text-xs text-text-muted hover:border-accent/60 hover:text-text-primary">
            Close
          </button>
        </div>

        <div className="min-h-0 flex-1 space-y-5 overflow-y-auto px-5 py-4">
          {p.errorMessage && (
            <div className="whitespace-pre-wrap break-words rounded-lg border border-red-500/40 bg-red-500/10 px-3 py-2 text-xs text-red-400" data-testid="git-error">
              {p.errorMessage}
            </div>
          )}

          <section>
            <h3 className={sectionTitle}>Changed Files</h3>
            <div className="max-h-[220px] overflow-y-auto rounded-lg border border-border bg-secondary/50" data-testid="changed-files">
              {editable.length === 0 ? (
                <div className="px-3 py-4 text-center text-xs text-text-muted">No editable file changes detected.</div>
              ) : (
                editable.map((c) => (
                  <label key={c.path} className="flex cursor-pointer items-center gap-3 border-b border-border/50 px-3 py-2 text-xs last:border-b-0 hover:bg-white/5">
                    <input type="checkbox" checked={selected.includes(c.path)} onChange={(e) => toggle(c.path, e.target.checked)} className="accent-[var(--color-accent)]" />
                    <span className="w-20 shrink-0 font-mono text-[10px] font-semibold uppercase text-accent">{c.status}</span>
                    <span className="min-w-0 flex-1 truncate font-mono">{c.path}</span>
                  </label>
                ))
              )}
            </div>
          </section>

          <section>
            <h3 className={sectionTitle}>Commit</h3>
            <textarea
              value={message}
              onChange={(e) => setMessage(e.target.value)}
              placeholder="Commit message..."
              rows={3}
              className="w-full resize-none rounded-lg border border-border bg-secondary/50 px-3 py-2 text-sm text-text-primary outline-none placeholder:text-text-muted focus:border-accent/60"
              data-testid="commit-message"
            />
            <div className="mt-2 flex justify-end">
              <button
                type="button"
                disabled={!canCommit}
                onClick={() => p.onCommit(trimmed, selected)}
                className="rounded-lg bg-accent px-4 py-1.5 text-xs font-semibold text-white transition-opacity hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-40"
                data-testid="commit-button"
              >
                Commit Selected ({selected.length})
              </button>
            </div>
          </section>

          <section>
            <h3 className={sectionTitle}>Rebase (auto-stash)</h3>
            <div className="flex items-center gap-2">
              <div className="relative flex-1">
                <button
                  type="button"
                  onClick={() => setMenuOpen((o) => !o)}
                  className="flex w-full items-center justify-between rounded-lg border border-border bg-secondary/50 px-3 py-1.5 text-left text-sm hover:border-accent/60"
                  data-testid="rebase-target"
                >
                  {target ? <span>{target}</span> : <span className="text-text-muted">Select branch</span>}
                  <ChevronsUpDown size={14} className="text-text-muted" />
                </button>
                {menuOpen && (
                  <div className="absolute bottom-full left-0 z-10 mb-1 max-h-[14rem] w-full overflow-y-auto rounded-lg border border-border bg-secondary py-1 shadow-2xl">
                    {candidates.length === 0 ? (
                      <div className="px-3 py-1.5 text-xs text-text-muted">No local branches</div>
                    ) : (
                      candidates.map((b) => (
                        <button
                          type="button"
                          key={b}
                          onClick={() => {
                            setTarget(b);
                            setMenuOpen(false);
                          }}
                          className="flex w-full items-center justify-between px-3 py-1.5 text-left text-sm hover:bg-white/5"
                        >
                          {b}
                          {b === target && <Check size={14} className="text-accent" />}
                        </button>
                      ))
                    )}
                  </div>
                )}
              </div>
              <button
                type="button"
                disabled={!canRebase}
                onClick={() => p.onRebase(target)}
                className="rounded-lg border border-accent/60 px-4 py-1.5 text-xs font-semibold text-accent transition-colors hover:bg-accent/10 disabled:cursor-not-allowed disabled:opacity-40"
              >
                Rebase
              </button>
            </div>
          </section>
        </div>
      </div>
    </div>
  );
}
