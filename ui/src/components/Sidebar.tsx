// The sidebar: a rail of two buttons choosing between the outline and the explorer.
import { memo, useState } from "react";
import { FolderOpen, ListTree } from "lucide-react";
import { KEYS } from "../state/storage";
import Explorer, { type ExplorerProps } from "./Explorer";
import Outline from "./Outline";

export type { FileEntry } from "../lib/explorerRows";

type Props = ExplorerProps & {
  markdown: string;
  // the preview's HTML: the outline lists its headings
  html: string;
  onItemClick: (id: string, lineIndex: number) => void;
  width: number;
};

function Sidebar(p: Props) {
  const [tab, setTab] = useState<"toc" | "explorer">(() =>
    localStorage.getItem(KEYS.sidebarTab) === "explorer" ? "explorer" : "toc",
  );
  // Once shown, the explorer stays mounted (hidden behind the outline), so its open
  // folders and listings last as long as the panel.
  const [explorerUsed, setExplorerUsed] = useState(tab === "explorer");
  const choose = (t: "toc" | "explorer") => {
    setTab(t);
    if (t === "explorer") setExplorerUsed(true);
    localStorage.setItem(KEYS.sidebarTab, t);
  };
  const { markdown, html, onItemClick, width, ...explorerProps } = p;
  const railBtn = (t: "toc" | "explorer", title: string, Icon: typeof ListTree) => (
    <button
      type="button"
      title={title}
      data-testid={"sidebar-tab-" + t}
      onClick={() => choose(t)}
      className={`flex h-8 w-8 items-center justify-center rounded-md ${
        tab === t ? "bg-accent/20 text-accent" : "text-text-muted hover:bg-white/5 hover:text-text-primary"
      }`}
    >
      <Icon size={16} />
    </button>
  );
  return (
    <aside
      data-testid="sidebar"
      className="flex h-full shrink-0 border-r border-border bg-secondary"
      style={{ width }}
    >
      <div className="flex w-10 shrink-0 flex-col items-center gap-1 border-r border-border py-2">
        {railBtn("toc", "Table of Contents", ListTree)}
        {railBtn("explorer", "Explorer", FolderOpen)}
      </div>
      <div className="flex min-w-0 flex-1 flex-col">
        {tab === "toc" && <Outline markdown={markdown} html={html} onItemClick={onItemClick} />}
        {explorerUsed && (
          <div className={tab === "explorer" ? "flex min-h-0 flex-1 flex-col" : "hidden"}>
            <Explorer {...explorerProps} />
          </div>
        )}
      </div>
    </aside>
  );
}

export default memo(Sidebar);
