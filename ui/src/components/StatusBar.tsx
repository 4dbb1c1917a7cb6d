// The status bar: the heading trail at the caret, the Git branch picker, the note's
// counts, its encoding and whether it is saved.
import { memo, useEffect, useMemo, useRef, useState } from "react";
import { ChevronDown, ChevronRight, GitBranch } from "lucide-react";
import { countText } from "../lib/counts";

export type GitCapabilities = {
  systemGitAvailable: boolean;
  builtInAvailable: boolean;
  activeProvider: string;
  fallbackReason: string | null;
};

type Props = {
  markdown: string;
  breadcrumbs: string[];
  hasUnsavedChanges: boolean;
  currentBranch: string | null;
  branches: string[];
  onBranchSelect: (branch: string) => void;
  gitDisabled?: boolean;
  gitCapabilities: GitCapabilities | null;
};

function StatusBar(p: Props) {
  const counts = useMemo(() => countText(p.markdown), [p.markdown]);
  const [open, setOpen] = useState(false);
  const pickerRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const down = (e: MouseEvent) => {
      if (pickerRef.current && !pickerRef.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", down);
    return () => document.removeEventListener("mousedown", down);
  }, [open]);

  const disabled = p.gitDisabled ?? false;
  return (
    <footer
      data-testid="status-bar"
      className="flex h-6 shrink-0 select-none items-center justify-between border-t border-border bg-secondary px-3 text-xs text-text-muted"
    >
      <div className="flex min-w-0 items-center gap-1 truncate" data-testid="heading-trail">
        {p.breadcrumbs.map((b, i) => (
          <span key={i} className="flex items-center gap-1 truncate">
            {i > 0 && <ChevronRight size={10} className="shrink-0 opacity-60" />}
            <span className="truncate">{b}</span>
          </span>
        ))}
      </div>
      <div className="flex shrink-0 items-center gap-3">
        {p.currentBranch && (
          <>
            <div className="relative" ref={pickerRef}>
              <button
                type="button"
                data-testid="branch-picker"
                title={disabled ? (p.gitCapabilities?.fallbackReason ?? undefined) : undefined}
                className={`flex max-w-[260px] items-center gap-1 truncate rounded px-1 hover:bg-white/5 ${
                  disabled ? "cursor-not-allowed opacity-60" : ""
                }`}
                onClick={() => !disabled && setOpen((o) => !o)}
              >
                <GitBranch size={12} />
                <span className="font-medium text-text-primary">{p.currentBranch}</span>
                <ChevronDown size={10} className={`transition-transform ${open ? "rotate-180" : ""}`} />
              </button>
              {open && p.branches.length > 0 && (
                <div className="absolute bottom-full right-0 z-50 mb-1 min-w-[180px] overflow-hidden rounded-md border border-border bg-secondary py-1 shadow-xl">
                  {p.branches.map((b) => (
                    <button
                      key={b}
                      type="button"
                      className={`block w-full px-3 py-1 text-left hover:bg-white/5 ${
                        b === p.currentBranch ? "font-semibold text-accent" : "text-text-primary"
                      }`}
                      onClick={() => {
                        p.onBranchSelect(b);
                        setOpen(false);
                      }}
                    >
                      {b}
                    </button>
                  ))}
                </div>
              )}
            </div>
            <div className="h-3 w-px bg-border" />
          </>
        )}
        <span data-testid="count-lines">
          <span className="font-semibold text-text-primary">{counts.lines}</span> Lines
        </span>
        <span data-testid="count-words">
          <span className="font-semibold text-text-primary">{counts.words}</span> Words
        </span>
        <span data-testid="count-chars">
          <span className="font-semibold text-text-primary">{counts.chars}</span> Characters
        </span>
        <span title="Encoding">UTF-8</span>
        <span
          data-testid="save-state"
          title={p.hasUnsavedChanges ? "Unsaved changes" : "All changes saved"}
          className={`h-2 w-2 rounded-full transition-colors duration-500 ${
            p.hasUnsavedChanges
              ? "bg-amber-400 shadow-[0_0_6px_rgba(251,191,36,0.8)]"
              : "bg-emerald-400 shadow-[0_0_6px_rgba(52,211,153,0.8)]"
          }`}
        />
      </div>
    </footer>
  );
}

export default memo(StatusBar);
