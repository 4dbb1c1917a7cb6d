// A plain start page until the full welcome screen arrives: the main entry points.
import { FilePlus, FileText, FolderOpen, FolderPlus } from "lucide-react";
import { baseName } from "../lib/paths";
import type { WelcomeScreenProps } from "./types";

export default function WelcomeScreen(p: WelcomeScreenProps) {
  const action = (label: string, Icon: typeof FileText, onClick: () => void, hint?: string) => (
    <button
      type="button"
      onClick={onClick}
      className="group flex items-center gap-3 rounded-lg border border-border bg-secondary px-4 py-3 text-left text-sm text-text-primary transition-colors hover:border-accent/60 hover:bg-accent/10"
    >
      <Icon size={18} className="text-accent" />
      <span className="flex-1">{label}</span>
      {hint && <span className="font-mono text-[10px] uppercase text-text-muted">{hint}</span>}
    </button>
  );
  const mod = p.isMac ? "⌘" : "Ctrl+";
  return (
    <div className="flex h-full items-center justify-center overflow-y-auto bg-primary p-10" data-testid="welcome">
      <div className="w-full max-w-xl">
        <h1 className="text-4xl font-bold tracking-tight text-text-primary">
          Vellora<span className="text-accent">.</span>
        </h1>
        <p className="mt-2 text-sm text-text-muted">A sleek, modern markdown editor for power users.</p>
        <div className="mt-8 grid grid-cols-2 gap-3">
          {action("New File", FilePlus, p.onNewFile, mod + "N")}
          {action("Open File", FileText, () => p.onOpenFile(), mod + "O")}
          {action("Open Workspace", FolderOpen, () => p.onOpenWorkspace())}
          {action("Create Workspace", FolderPlus, p.onCreateWorkspace)}
        </div>
        {p.recentFiles.length > 0 && (
          <div className="mt-8">
            <div className="mb-2 text-[11px] font-semibold uppercase tracking-wider text-text-muted">Recent Files</div>
            {p.recentFiles.slice(0, 6).map((f) => (
              <button
                key={f}
                type="button"
                title={f}
                onClick={() => p.onOpenFile(f)}
                className="flex w-full items-center gap-2 truncate rounded px-2 py-1.5 text-left text-sm text-text-primary/90 hover:bg-white/5"
              >
                <FileText size={14} className="shrink-0 text-text-muted" />
                <span className="truncate">{baseName(f)}</span>
                <span className="truncate text-xs text-text-muted">{f}</span>
              </button>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
