// The start page: mascot, version, recent documents, folders and workspaces, quick actions.
import { ArrowRight, Clock, ExternalLink, FilePlus, FileText, FileUp, Folder, FolderOpen, FolderPlus, Layers, Settings, Trash2, Zap } from "lucide-react";
import { openUrl } from "../platform";
import { useAppVersion } from "../lib/version";
import { fileCountText, fileName, folderOf, recentDirectories, recentWorkspaceEntries } from "../lib/welcome";

export const WEBSITE_URL = "https://vellora.app";

// The mascot, 13 rows of 88 characters: a symmetric 32-column figure drawn from its left
// half, centred.
const MASCOT_HALF = [
  "      ▒▒        ",
  "     ▒▒▒▒       ",
  "     ▒▒▒▒▒▒▒▒▒▒▒",
  "    ▒▒▒▒▒▒▒▒▒▒▒▒",
  "   ▒▒▒▒▒▒▒▒▒▒▒▒▒",
  "   ▒▒▒▒▒██▒▒▒▒▒▒",
  "   ▒▒▒▒▒▒▒▒▒▒▒▒▒",
  "    ▒▒▒▒▒▒▒▒▒▒▒ ",
  "  ▒▒ ▒▒▒▒▒▒▒▒▒▒▒",
  " ▒▒  ▒▒▒▒▒▒▒▒▒▒▒",
  "     ▒▒▒▒▒▒▒▒▒▒▒",
  "      ▒▒▒  ▒▒▒▒▒",
  "     ▒▒▒▒   ▒▒▒▒",
];
const PAD = " ".repeat(28);
export const MASCOT = ["", ...MASCOT_HALF.map((h) => PAD + h + [...h].reverse().join("") + PAD), ""].join("\n");

export type WelcomeScreenProps = {
  recentFiles: string[];
  onOpenFile: (path?: string) => void;
  onOpenInDirectory: (folder: string) => void;
  onNewFile: () => void;
  onOpenSettings: () => void;
  onUpdateCheck: () => void;
  onClearRecentFiles: () => void;
  isUpdateAvailable?: boolean;
  isMac: boolean;
  recentWorkspaces?: string[];
  onOpenWorkspace?: (path?: string) => void;
  onCreateWorkspace?: () => void;
  activeWorkspaceName?: string | null;
};

function Heading({ icon: Icon, children, extra }: { icon: typeof Clock; children: React.ReactNode; extra?: React.ReactNode }) {
  return (
    <div className="mb-3 flex items-center justify-between">
      <h2 className="flex items-center gap-2 text-xs font-semibold uppercase tracking-wider text-text-muted">
        <Icon size={14} />
        {children}
      </h2>
      {extra}
    </div>
  );
}

const rowBase = "group flex w-full items-center gap-3 rounded-lg border px-3 py-2 text-left transition-colors hover:bg-secondary";
const row = `${rowBase} border-transparent hover:border-border`;

function QuickCard({ icon: Icon, title, keys, onClick, href }: { icon: typeof Clock; title: string; keys?: string; onClick?: () => void; href?: string }) {
  const body = (
    <>
      <Icon size={18} className="text-accent" />
      <span className="text-sm font-medium text-text-primary">{title}</span>
      {keys && <span className="font-mono text-lg font-semibold text-text-muted">{keys}</span>}
    </>
  );
  const cls =
    "flex flex-col items-start gap-2 rounded-xl border border-border bg-secondary/60 p-4 text-left transition-colors hover:border-accent/50 hover:bg-secondary";
  if (href)
    return (
      <a
        href={href}
        className={cls}
        onClick={(e) => {
          e.preventDefault();
          openUrl(href).catch((err) => console.error("Failed to open link:", err));
        }}
      >
        {body}
      </a>
    );
  return (
    <button type="button" className={cls} onClick={onClick}>
      {body}
    </button>
  );
}

export default function WelcomeScreen(p: WelcomeScreenProps) {
  const version = useAppVersion();
  const recent = p.recentFiles.slice(0, 10);
  const dirs = recentDirectories(p.recentFiles);
  const workspaces = p.onOpenWorkspace ? recentWorkspaceEntries(p.recentWorkspaces ?? [], p.activeWorkspaceName) : [];

  return (
    <div className="h-full w-full select-none overflow-y-auto bg-primary text-text-primary" data-testid="welcome-screen">
      <div className="mx-auto flex max-w-[56rem] flex-col items-center px-8 py-10">
        <pre className="font-mono text-[6px] leading-[1.1] text-accent opacity-80 transition-opacity hover:opacity-100" aria-hidden="true">
          {MASCOT}
        </pre>
        <div className="mt-4 flex items-center gap-3">
          <span className="rounded-full border border-border bg-secondary px-3 py-1 font-mono text-xs text-text-muted" data-testid="version-pill">
            v{version}
          </span>
          {p.isUpdateAvailable && (
            <button type="button" onClick={p.onUpdateCheck} className="animate-pulse rounded-full bg-accent px-3 py-1 text-xs font-semibold text-white">
              Update Available
            </button>
          )}
        </div>

        <div className="mt-10 grid w-full grid-cols-1 gap-10 md:grid-cols-2">
          <section>
            <Heading
              icon={Clock}
              extra={
                recent.length > 0 && (
                  <button type="button" title="Clear recent files" onClick={p.onClearRecentFiles} className="rounded p-1 text-text-muted hover:bg-white/5 hover:text-accent">
                    <Trash2 size={14} />
                  </button>
                )
              }
            >
              Recent Documents
            </Heading>
            {recent.length === 0 ? (
              <div className="flex flex-col items-center gap-2 rounded-xl border border-dashed border-border px-4 py-10 text-sm text-text-muted">
                <FileText size={20} />
                No recent files found
              </div>
            ) : (
              <div className="max-h-[400px] space-y-1 overflow-y-auto" data-testid="recent-files">
                {recent.map((path) => (
                  <button type="button" key={path} className={row} onClick={() => p.onOpenFile(path)}>
                    <FileText size={16} className="shrink-0 text-text-muted group-hover:text-accent" />
                    <span className="min-w-0 flex-1">
                      <span className="block truncate text-sm">{fileName(path)}</span>
                      <span className="block truncate text-[11px] text-text-muted opacity-70">{folderOf(path)}</span>
                    </span>
                    <ArrowRight size={14} className="shrink-0 text-accent opacity-0 transition-opacity group-hover:opacity-100" />
                  </button>
                ))}
              </div>
            )}
          </section>

          <section className="space-y-8">
            {dirs.length > 0 && (
              <div>
                <Heading icon={Folder}>Recent Directories</Heading>
                <div className="max-h-[200px] space-y-1 overflow-y-auto">
                  {dirs.map((d) => (
                    <button type="button" key={d.path} className={row} onClick={() => p.onOpenInDirectory(d.path)}>
                      <Folder size={16} className="shrink-0 text-text-muted group-hover:text-accent" />
                      <span className="min-w-0 flex-1">
                        <span className="block truncate text-sm">{d.name}</span>
                        <span className="block truncate text-[11px] text-text-muted opacity-70">{d.path}</span>
                      </span>
                      <span className="shrink-0 text-[11px] text-text-muted">{fileCountText(d.count)}</span>
                    </button>
                  ))}
                </div>
              </div>
            )}

            {workspaces.length > 0 && (
              <div>
                <Heading icon={Layers}>Recent Workspaces</Heading>
                <div className="space-y-1">
                  {workspaces.map((w) => (
                    <button
                      type="button"
                      key={w.path}
                      className={w.isActive ? `${rowBase} border-accent/60` : row}
                      onClick={() => p.onOpenWorkspace?.(w.path)}
                    >
                      <Layers size={16} className={`shrink-0 ${w.isActive ? "text-accent" : "text-text-muted group-hover:text-accent"}`} />
                      <span className="min-w-0 flex-1">
                        <span className="flex items-center gap-2 truncate text-sm">
                          {w.name}
                          {w.isActive && <span className="rounded bg-accent/20 px-1.5 text-[10px] font-bold uppercase text-accent">Active</span>}
                        </span>
                        <span className="block truncate text-[11px] text-text-muted opacity-70">{w.folder}</span>
                      </span>
                    </button>
                  ))}
                </div>
              </div>
            )}

            <div>
              <Heading icon={Zap}>Quick Start</Heading>
              <div className="grid grid-cols-2 gap-3" data-testid="quick-start">
                <QuickCard icon={FilePlus} title="New File" keys={p.isMac ? "⌘N" : "Ctrl+N"} onClick={p.onNewFile} />
                <QuickCard icon={FileUp} title="Open File" keys={p.isMac ? "⌘O" : "Ctrl+O"} onClick={() => p.onOpenFile()} />
                {p.onOpenWorkspace && <QuickCard icon={FolderOpen} title="Open Workspace" onClick={() => p.onOpenWorkspace?.()} />}
                {p.onCreateWorkspace && <QuickCard icon={FolderPlus} title="New Workspace" onClick={p.onCreateWorkspace} />}
                <QuickCard icon={Settings} title="Settings" onClick={p.onOpenSettings} />
                <QuickCard icon={ExternalLink} title="Website" href={WEBSITE_URL} />
              </div>
            </div>
          </section>
        </div>
      </div>
    </div>
  );
}
