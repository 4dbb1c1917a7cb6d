import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  ChevronDown,
  ChevronRight,
  FilePlus,
  FileText,
  Folder,
  FolderOpen,
  FolderPlus,
  ListTree,
  Loader2,
  Pencil,
  Plus,
  Trash2,
  X,
} from "lucide-react";
import { buildOutline, type OutlineEntry } from "../lib/outline";
import { folderKey, joinPath, lastSegment, normalizePath, parentPath, pathContains } from "../lib/paths";
import { confirm, invoke } from "../platform";
import { KEYS } from "../state/storage";
import {
  explorerRows,
  rowHeight,
  rowOffsets,
  visibleRange,
  type EditKind,
  type FileEntry,
  type InlineEdit,
  type Row,
} from "../lib/explorerRows";

export type { FileEntry } from "../lib/explorerRows";

type Props = {
  markdown: string;
  onItemClick: (id: string, lineIndex: number) => void;
  width: number;
  currentFilePath: string | null;
  explorerRootPaths: string[];
  onOpenFilePath: (path: string) => void;
  onFileCreated: (path: string) => void;
  onFileDeleted: (path: string) => void;
  onFileRenamed: (oldPath: string, newPath: string) => void;
  hasWorkspace: boolean;
  onAddFolder?: () => void;
  onRemoveFolder?: (path: string) => void;
};

type MenuState = { x: number; y: number; path: string; isDir: boolean; parentDir: string };

const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));

// A spinner that turns an eighth at a time: drawn without compositing, a smooth turn
// repaints every frame while it shows (200 ms after each pause in typing), and the next
// key waits behind those frames. Its turns are written straight to its style.
function SteppedSpinner({ size }: { size: number }) {
  const ref = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    let turn = 0;
    const timer = setInterval(() => {
      turn = (turn + 1) % 8;
      if (ref.current) ref.current.style.transform = `rotate(${turn * 45}deg)`;
    }, 125);
    return () => clearInterval(timer);
  }, []);
  return (
    <span ref={ref} className="inline-flex">
      <Loader2 size={size} />
    </span>
  );
}

function Outline({ markdown, onItemClick }: { markdown: string; onItemClick: Props["onItemClick"] }) {
  const entries = useMemo(() => buildOutline(markdown), [markdown]);
  const [busy, setBusy] = useState(false);
  const since = useRef<number | null>(null);
  useEffect(() => {
    const now = Date.now();
    if (since.current === null) since.current = now;
    setBusy(true);
    const t = setTimeout(() => {
      setBusy(false);
      since.current = null;
    }, Math.max(0, 200 - (now - since.current)));
    return () => clearTimeout(t);
  }, [markdown]);
  // While busy the spinner stands in front of the list, which stays laid out (hidden) and
  // changes only where the headings did: a long note's outline is thousands of entries,
  // and building them anew after every pause in typing cost the next keys a frame, and
  // the list its scroll position.
  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="outline">
      <div className="px-4 pb-2 pt-4 text-[11px] font-semibold uppercase tracking-wider text-text-muted">Navigation</div>
      <div className="relative min-h-0 flex-1">
        <div className={`h-full overflow-y-auto px-2 pb-4 ${busy ? "invisible" : ""}`} aria-hidden={busy || undefined}>
          {entries.length === 0 ? (
            !busy && <p className="px-2 py-2 text-xs text-text-muted">No headings found.</p>
          ) : (
            entries.map((h) => <OutlineButton key={h.id} {...h} onItemClick={onItemClick} />)
          )}
        </div>
        {busy && (
          <div className="absolute inset-x-0 top-0 flex justify-center py-6 text-text-muted" data-testid="outline-busy">
            <SteppedSpinner size={16} />
          </div>
        )}
      </div>
    </div>
  );
}

// (props by value: an unchanged heading skips its render)
const OutlineButton = memo(function OutlineButton(h: OutlineEntry & { onItemClick: Props["onItemClick"] }) {
  return (
    <button
      type="button"
      title={h.text}
      data-testid="outline-entry"
      onClick={() => h.onItemClick(h.id, h.lineIndex)}
      className={`block w-full truncate rounded px-2 py-1 text-left text-text-primary/90 hover:bg-accent/10 hover:text-accent ${
        h.level === 1 ? "text-sm font-medium" : h.level === 2 ? "pl-5 text-sm" : "pl-8 text-xs text-text-muted"
      }`}
    >
      {h.text}
    </button>
  );
});

type ExplorerProps = Omit<Props, "markdown" | "onItemClick" | "width">;

const Explorer = memo(function Explorer(p: ExplorerProps) {
  const [listings, setListings] = useState<Record<string, FileEntry[]>>({});
  const [expanded, setExpanded] = useState<Record<string, boolean>>({});
  const [loading, setLoading] = useState<Set<string>>(new Set());
  const [loadError, setLoadError] = useState<string | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [edit, setEdit] = useState<InlineEdit | null>(null);
  const [editText, setEditText] = useState("");
  const listingsRef = useRef(listings);
  listingsRef.current = listings;
  const loadingRef = useRef(new Set<string>());

  const list = useCallback(async (path: string, force: boolean) => {
    const key = folderKey(path);
    if (!force && (listingsRef.current[key] || loadingRef.current.has(key))) return;
    loadingRef.current.add(key);
    setLoading(new Set(loadingRef.current));
    try {
      const entries = await invoke("read_dir", { path: key });
      const norm = entries.map((e) => ({ ...e, path: folderKey(e.path) }));
      listingsRef.current = { ...listingsRef.current, [key]: norm };
      setListings(listingsRef.current);
      if (!force) setLoadError(null);
    } catch (e) {
      setLoadError(errText(e));
    } finally {
      loadingRef.current.delete(key);
      setLoading(new Set(loadingRef.current));
    }
  }, []);

  const roots = p.explorerRootPaths;
  const rootsKey = roots.join("\n");
  useEffect(() => {
    for (const r of roots) void list(r, false);
  }, [rootsKey, list]);

  // Reveal the shown document: expand and list every folder on its way.
  useEffect(() => {
    const file = p.currentFilePath;
    if (!file || roots.length === 0) return;
    const root = roots.find((r) => pathContains(r, file));
    if (!root) return;
    const rootN = folderKey(root);
    const rest = folderKey(parentPath(file)).slice(rootN.length).replace(/^\/+/, "");
    const chain = [rootN];
    let acc = rootN;
    for (const part of rest.split("/").filter(Boolean)) {
      acc = joinPath(acc, part);
      chain.push(acc);
    }
    setExpanded((ex) => {
      if (chain.every((c) => ex[c])) return ex;
      const next = { ...ex };
      for (const c of chain) next[c] = true;
      return next;
    });
    void (async () => {
      for (const c of chain) await list(c, false);
    })();
  }, [p.currentFilePath, rootsKey, listings, loading, list]);

  useEffect(() => {
    if (!menu) return;
    const down = (e: MouseEvent) => {
      if (!(e.target as HTMLElement).closest?.("[data-explorer-menu]")) setMenu(null);
    };
    document.addEventListener("mousedown", down);
    return () => document.removeEventListener("mousedown", down);
  }, [menu]);

  const toggle = (path: string) => {
    const key = folderKey(path);
    setExpanded((ex) => ({ ...ex, [key]: !ex[key] }));
    void list(path, false);
  };

  const startEdit = (parentDir: string, type: EditKind, originalPath?: string) => {
    setMenu(null);
    const key = folderKey(parentDir);
    if (type !== "rename") setExpanded((ex) => ({ ...ex, [key]: true }));
    const originalName = originalPath ? lastSegment(originalPath) : undefined;
    setEdit({ parentDir: key, type, originalPath, originalName });
    setEditText(originalName ?? "");
  };

  const commit = async () => {
    const e = edit;
    if (!e || editText.trim() === "") {
      setEdit(null);
      return;
    }
    const name = editText.trim();
    setActionError(null);
    try {
      if (e.type === "new-file") {
        const path = joinPath(e.parentDir, name.includes(".") ? name : name + ".md");
        await invoke("create_file", { path });
        await list(e.parentDir, true);
        p.onFileCreated(normalizePath(path));
      } else if (e.type === "new-folder") {
        await invoke("create_directory", { path: joinPath(e.parentDir, name) });
        await list(e.parentDir, true);
      } else {
        const newPath = joinPath(e.parentDir, name);
        await invoke("rename_path", { oldPath: e.originalPath!, newPath });
        await list(e.parentDir, true);
        p.onFileRenamed(e.originalPath!, normalizePath(newPath));
      }
      setEdit(null);
    } catch (err) {
      setActionError(errText(err));
    }
  };

  const remove = async (path: string, isDir: boolean) => {
    setMenu(null);
    const ok = await confirm(`Delete ${isDir ? "folder" : "file"} "${lastSegment(path)}"? This cannot be undone.`, {
      title: "Vellora",
      kind: "warning",
    });
    if (!ok) return;
    try {
      await invoke("delete_path", { path });
      await list(parentPath(path), true);
      p.onFileDeleted(normalizePath(path));
    } catch (err) {
      setActionError(errText(err));
    }
  };

  const editRow = (depth: number) =>
    edit && (
      <div
        className="flex items-center gap-1.5 py-0.5 pr-2"
        style={{ paddingLeft: (edit.type === "new-folder" ? 8 : 26) + 14 * depth }}
      >
        {edit.type === "new-folder" ? <Folder size={14} className="shrink-0 text-accent" /> : <FileText size={14} className="shrink-0 text-text-muted" />}
        <input
          autoFocus
          data-testid="explorer-edit"
          className="min-w-0 flex-1 rounded border border-accent/60 bg-primary px-1 py-0.5 text-xs text-text-primary outline-none"
          placeholder={edit.type === "new-folder" ? "folder name" : "filename.md"}
          value={editText}
          onChange={(ev) => setEditText(ev.target.value)}
          onFocus={(ev) => {
            const n = ev.target.value;
            const dot = n.lastIndexOf(".");
            if (edit.type === "rename") ev.target.setSelectionRange(0, dot > 0 ? dot : n.length);
          }}
          onKeyDown={(ev) => {
            if (ev.key === "Enter") void commit();
            else if (ev.key === "Escape") setEdit(null);
          }}
          onBlur={() => (editText.trim() === "" ? setEdit(null) : void commit())}
        />
      </div>
    );

  const rowBtn = "rounded p-0.5 text-text-muted hover:bg-white/10 hover:text-text-primary";

  const rows = useMemo(() => explorerRows({ roots, listings, expanded, loading, edit }), [rootsKey, listings, expanded, loading, edit]);
  const offsets = useMemo(() => rowOffsets(rows), [rows]);
  const currentKey = p.currentFilePath !== null ? folderKey(p.currentFilePath) : null;

  // Only the rows in view (and a few around them) are rendered.
  const scroller = useRef<HTMLDivElement>(null);
  const [band, setBand] = useState({ top: 0, height: window.innerHeight });
  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      setBand((b) => (b.top === el.scrollTop && b.height === el.clientHeight ? b : { top: el.scrollTop, height: el.clientHeight || window.innerHeight }));
    };
    const onScroll = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    measure();
    el.addEventListener("scroll", onScroll, { passive: true });
    const ro = typeof ResizeObserver === "function" ? new ResizeObserver(onScroll) : null;
    ro?.observe(el);
    return () => {
      el.removeEventListener("scroll", onScroll);
      ro?.disconnect();
      if (frame) cancelAnimationFrame(frame);
    };
  }, []);
  const [first, last] = visibleRange(offsets, band.top, band.height, 20);

  const renderRow = (row: Row): React.ReactNode => {
    if (row.kind === "edit") return editRow(row.depth);
    if (row.kind === "loading")
      return (
        <div className="flex h-full items-center gap-2 pl-7 text-text-muted">
          <Loader2 size={12} className="animate-spin" /> Loading...
        </div>
      );
    if (row.kind === "root") {
      const { root, open } = row;
      const key = folderKey(root);
      return (
        <div
          className="group flex h-full cursor-pointer items-center gap-1.5 rounded pl-2 pr-2 text-text-primary hover:bg-white/5"
          title={root}
          data-testid="explorer-root"
          onClick={() => toggle(root)}
          onContextMenu={(e) => {
            e.preventDefault();
            setMenu({ x: e.clientX, y: e.clientY, path: key, isDir: true, parentDir: key });
          }}
        >
          {open ? <ChevronDown size={12} className="shrink-0" /> : <ChevronRight size={12} className="shrink-0" />}
          {open ? <FolderOpen size={14} className="shrink-0 text-accent" /> : <Folder size={14} className="shrink-0 text-accent" />}
          <span className="flex-1 truncate font-medium">{lastSegment(root) || root}</span>
          {p.hasWorkspace && p.onRemoveFolder && roots.length > 1 && (
            <button
              type="button"
              title="Remove folder from workspace"
              className={`hidden group-hover:block ${rowBtn}`}
              onClick={(e) => {
                e.stopPropagation();
                p.onRemoveFolder!(root);
              }}
            >
              <X size={12} />
            </button>
          )}
        </div>
      );
    }
    const { entry: en, depth } = row;
    if (row.kind === "dir") {
      const open = row.open;
      return (
        <div
          className="group flex h-full cursor-pointer items-center gap-1.5 rounded pr-2 text-text-primary/90 hover:bg-white/5"
          style={{ paddingLeft: 8 + 14 * depth }}
          data-testid="explorer-folder"
          onClick={() => toggle(en.path)}
          onContextMenu={(e) => {
            e.preventDefault();
            setMenu({ x: e.clientX, y: e.clientY, path: en.path, isDir: true, parentDir: en.path });
          }}
        >
          {open ? <ChevronDown size={12} className="shrink-0" /> : <ChevronRight size={12} className="shrink-0" />}
          {open ? <FolderOpen size={14} className="shrink-0 text-accent" /> : <Folder size={14} className="shrink-0 text-accent" />}
          <span className="flex-1 truncate">{en.name}</span>
          <span className="hidden gap-0.5 group-hover:flex">
            <button type="button" title="New File" className={rowBtn} onClick={(e) => { e.stopPropagation(); startEdit(en.path, "new-file"); }}>
              <FilePlus size={12} />
            </button>
            <button type="button" title="New Folder" className={rowBtn} onClick={(e) => { e.stopPropagation(); startEdit(en.path, "new-folder"); }}>
              <FolderPlus size={12} />
            </button>
          </span>
        </div>
      );
    }
    const current = currentKey === en.path;
    return (
      <div
        title={en.name}
        data-testid="explorer-file"
        className={`group flex h-full cursor-pointer items-center gap-1.5 rounded pr-2 ${
          current ? "bg-accent/20 text-text-primary" : "text-text-primary/80 hover:bg-white/5"
        }`}
        style={{ paddingLeft: 26 + 14 * depth }}
        onClick={() => p.onOpenFilePath(en.path)}
        onContextMenu={(e) => {
          e.preventDefault();
          setMenu({ x: e.clientX, y: e.clientY, path: en.path, isDir: false, parentDir: parentPath(en.path) });
        }}
      >
        <FileText size={14} className="shrink-0 text-text-muted" />
        <span className="flex-1 truncate">{en.name}</span>
        <span className="hidden gap-0.5 group-hover:flex">
          <button type="button" title="Rename" className={rowBtn} onClick={(e) => { e.stopPropagation(); startEdit(parentPath(en.path), "rename", en.path); }}>
            <Pencil size={12} />
          </button>
          <button type="button" title="Delete" className={rowBtn} onClick={(e) => { e.stopPropagation(); void remove(en.path, false); }}>
            <Trash2 size={12} />
          </button>
        </span>
      </div>
    );
  };

  const headBtn = "rounded p-1 text-text-muted hover:bg-white/10 hover:text-text-primary";
  return (
    <div className="flex min-h-0 flex-1 flex-col text-xs" data-testid="explorer">
      <div className="flex items-center justify-between px-4 pb-2 pt-4">
        <span className="text-[11px] font-semibold uppercase tracking-wider text-text-muted">Explorer</span>
        <span className="flex gap-0.5">
          {roots.length > 0 && (
            <>
              <button type="button" title="New File" className={headBtn} onClick={() => startEdit(roots[0], "new-file")}>
                <FilePlus size={14} />
              </button>
              <button type="button" title="New Folder" className={headBtn} onClick={() => startEdit(roots[0], "new-folder")}>
                <FolderPlus size={14} />
              </button>
            </>
          )}
          {p.hasWorkspace && p.onAddFolder && (
            <button type="button" title="Add Folder to Workspace" className={headBtn} onClick={p.onAddFolder}>
              <Plus size={14} />
            </button>
          )}
        </span>
      </div>
      <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto px-2 pb-4">
        {roots.length === 0 && <p className="px-2 py-2 text-text-muted">Open a file to show tree.</p>}
        <div className="relative" style={{ height: offsets[rows.length] }} data-testid="explorer-rows">
          {rows.slice(first, last).map((row, i) => {
            const top = offsets[first + i];
            // A root after the first sits below a rule.
            const gap = row.kind === "root" && row.index > 0;
            return (
              <div
                key={row.key}
                className={gap ? "absolute inset-x-0 box-border border-t border-border pt-2" : "absolute inset-x-0"}
                style={gap ? { top: top + 8, height: rowHeight(row) - 8 } : { top, height: rowHeight(row) }}
              >
                {renderRow(row)}
              </div>
            );
          })}
        </div>
        {loadError && <p className="px-2 py-2 text-red-400">{loadError}</p>}
        {actionError && (
          <div className="mx-2 mt-2 flex items-start gap-2 rounded border border-red-500/50 bg-red-500/10 p-2 text-red-300" data-testid="explorer-error">
            <span className="flex-1 break-words">{actionError}</span>
            <button type="button" aria-label="Dismiss" onClick={() => setActionError(null)}>
              <X size={12} />
            </button>
          </div>
        )}
      </div>
      {menu && (
        <div
          data-explorer-menu
          data-testid="explorer-menu"
          className="fixed z-50 min-w-[160px] rounded-md border border-border bg-secondary py-1 text-xs text-text-primary shadow-2xl"
          style={{ left: menu.x, top: menu.y }}
        >
          <button type="button" className="block w-full px-3 py-1.5 text-left hover:bg-accent/20" onClick={() => startEdit(menu.parentDir, "new-file")}>
            New File
          </button>
          <button type="button" className="block w-full px-3 py-1.5 text-left hover:bg-accent/20" onClick={() => startEdit(menu.parentDir, "new-folder")}>
            New Folder
          </button>
          <div className="my-1 h-px bg-border" />
          <button type="button" className="block w-full px-3 py-1.5 text-left hover:bg-accent/20" onClick={() => startEdit(parentPath(menu.path), "rename", menu.path)}>
            Rename {lastSegment(menu.path)}
          </button>
          <button type="button" className="block w-full px-3 py-1.5 text-left text-red-400 hover:bg-red-500/20" onClick={() => void remove(menu.path, menu.isDir)}>
            Delete {lastSegment(menu.path)}
          </button>
        </div>
      )}
    </div>
  );
});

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
  const { markdown, onItemClick, width, ...explorerProps } = p;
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
        {tab === "toc" && <Outline markdown={markdown} onItemClick={onItemClick} />}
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
