// The heading trail above the editor: the document's folders from its workspace folder
// (or the disk's root), shortened in the middle when long, and its name.
import { memo, useMemo } from "react";
import { ChevronRight, FileText, Layers } from "lucide-react";
import { breadcrumbSegments } from "../lib/breadcrumb";

type Props = {
  filePath: string | null;
  hasUnsavedChanges: boolean;
  workspaceName?: string | null;
  workspaceFolders?: string[] | null;
};

function BreadcrumbBar({ filePath, hasUnsavedChanges, workspaceName, workspaceFolders }: Props) {
  const seg = useMemo(
    () => breadcrumbSegments(filePath, workspaceName, workspaceFolders),
    [filePath, workspaceName, workspaceFolders],
  );
  if (seg.items.length === 0) return null;
  const last = seg.items[seg.items.length - 1];
  return (
    <nav
      data-testid="breadcrumb"
      className="flex h-7 shrink-0 select-none items-center gap-1 border-b border-border/50 bg-primary px-4 text-xs"
    >
      {seg.items.slice(0, -1).map((s, i) => (
        <span key={i} className="flex items-center gap-1">
          {i === 0 && seg.workspaceFirst ? (
            <span className="flex max-w-[120px] items-center gap-1 truncate font-medium text-accent/70">
              <Layers size={12} className="shrink-0" />
              <span className="truncate">{s}</span>
            </span>
          ) : (
            <span className="max-w-[120px] truncate text-text-primary opacity-60">{s}</span>
          )}
          <ChevronRight size={12} className="shrink-0 text-text-muted opacity-60" />
        </span>
      ))}
      <FileText size={12} className="shrink-0 text-text-muted" />
      <span className="truncate font-medium text-text-primary">{last}</span>
      {hasUnsavedChanges && <span className="text-amber-400">•</span>}
    </nav>
  );
}

export default memo(BreadcrumbBar);
