// The explorer: the file tree of the open folders, drawn from its store (state/explorer),
// with the right-click menu, the inline name field and only the rows in view rendered.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { ChevronDown, ChevronRight, FilePlus, FileText, Folder, FolderOpen, FolderPlus, Loader2, Pencil, Plus, Trash2, X } from "lucide-react";
import { useStore } from "../hooks/useStore";
import { ROW_HEIGHT, explorerRows, rowHeight, rowOffsets, scrollToShow, visibleRange, type EditKind, type InlineEdit, type Row } from "../lib/explorerRows";
import { folderKey, lastSegment, parentPath } from "../lib/paths";
import { ExplorerStore } from "../state/explorer";

export type ExplorerProps = {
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

const Explorer = memo(function Explorer(p: ExplorerProps) {
  const [store] = useState(
    () => new ExplorerStore({ onFileCreated: p.onFileCreated, onFileDeleted: p.onFileDeleted, onFileRenamed: p.onFileRenamed }),
  );
  store.setCallbacks({ onFileCreated: p.onFileCreated, onFileDeleted: p.onFileDeleted, onFileRenamed: p.onFileRenamed });
  const { listings, expanded, loading, loadError, actionError } = useStore(store);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [edit, setEdit] = useState<InlineEdit | null>(null);
  const [editText, setEditText] = useState("");
  const list = store.list;

  const roots = p.explorerRootPaths;
  const rootsKey = roots.join("\n");
  useEffect(() => {
    for (const r of roots) void list(r, false);
  }, [rootsKey, list]);

  // Reveal the shown document: expand and list every folder on its way.
  useEffect(() => {
    const file = p.currentFilePath;
    if (!file || roots.length === 0) return;
    void store.reveal(file, roots);
  }, [p.currentFilePath, rootsKey, listings, loading, store]);

  useEffect(() => {
    if (!menu) return;
    const down = (e: MouseEvent) => {
      if (!(e.target as HTMLElement).closest?.("[data-explorer-menu]")) setMenu(null);
    };
    document.addEventListener("mousedown", down);
    return () => document.removeEventListener("mousedown", down);
  }, [menu]);

  const toggle = store.toggle;

  const startEdit = (parentDir: string, type: EditKind, originalPath?: string) => {
    setMenu(null);
    const key = folderKey(parentDir);
    if (type !== "rename") store.expand(key);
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
    if (await store.commit(e, editText.trim())) setEdit(null);
  };

  const remove = async (path: string, isDir: boolean) => {
    setMenu(null);
    await store.remove(path, isDir);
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

  // The name field is brought into view and focused wherever its row stands (after a
  // folder of thousands of entries too), again when a listing moves it; it is rendered
  // even out of view, so it keeps its focus and text meanwhile.
  const editIndex = edit ? rows.findIndex((r) => r.kind === "edit") : -1;
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || editIndex < 0) return;
    const height = el.clientHeight || window.innerHeight;
    // (the field stands a little taller than its row)
    const top = scrollToShow(offsets, editIndex, el.scrollTop, height, ROW_HEIGHT);
    if (top !== el.scrollTop) el.scrollTop = top;
    setBand((b) => (b.top === el.scrollTop && b.height === height ? b : { top: el.scrollTop, height }));
    const field = el.querySelector<HTMLInputElement>("[data-testid=explorer-edit]");
    if (field && document.activeElement !== field) field.focus({ preventScroll: true });
  }, [edit, editIndex, offsets]);
  const shown = editIndex >= 0 && (editIndex < first || editIndex >= last) ? [...rows.slice(first, last), rows[editIndex]] : rows.slice(first, last);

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
          {shown.map((row, i) => {
            const top = offsets[i < last - first ? first + i : editIndex];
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
            <button type="button" aria-label="Dismiss" onClick={store.clearActionError}>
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

export default Explorer;
