// The tab strip: one tab per open note or special view, with its Git letter, the
// close and bulk-close menu, drag to reorder, and arrows when the tabs overflow.
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { ChevronLeft, ChevronRight, FileText, Home, Search, Settings, X } from "lucide-react";
import { isSpecial, tabCaption, type OpenFileTab, type TabKind } from "../state/tabRecord";
import { dropIndex, moveTab, type BulkKind } from "../state/tabs";

type Props = {
  openFiles: OpenFileTab[];
  activeFileIndex: number;
  onTabSwitch: (index: number) => void;
  onTabClose: (index: number) => void;
  onTabCloseBulk: (mode: BulkKind, index: number) => void;
  onReorderTabs: (list: OpenFileTab[]) => void;
  gitStatusByPath?: Record<string, string>;
};

const GIT_LETTERS: Record<string, [string, string]> = {
  modified: ["M", "text-amber-400"],
  added: ["A", "text-emerald-400"],
  deleted: ["D", "text-rose-400"],
  untracked: ["U", "text-zinc-400"],
  renamed: ["R", "text-cyan-400"],
  conflicted: ["!", "text-red-500"],
};

const TAB_ICONS = { note: FileText, settings: Settings, welcome: Home, "global-search": Search } satisfies Record<TabKind, unknown>;

function TabIcon({ tab, active }: { tab: OpenFileTab; active: boolean }) {
  const special = isSpecial(tab);
  const color = active ? (special ? "text-cyan-400" : "text-amber-400") : "text-text-muted";
  const Icon = TAB_ICONS[tab.kind];
  return <Icon size={14} className={`shrink-0 ${color}`} />;
}

type Drag = { draggedIndex: number; targetIndex: number };
type Menu = { x: number; y: number; index: number };

function TabBar({ openFiles, activeFileIndex, onTabSwitch, onTabClose, onTabCloseBulk, onReorderTabs, gitStatusByPath = {} }: Props) {
  const stripRef = useRef<HTMLDivElement>(null);
  const [canLeft, setCanLeft] = useState(false);
  const [canRight, setCanRight] = useState(false);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [menu, setMenu] = useState<Menu | null>(null);
  const suppressClick = useRef(false);

  const recheck = useCallback(() => {
    const el = stripRef.current;
    if (!el) return;
    setCanLeft(el.scrollLeft > 0);
    setCanRight(el.scrollLeft < Math.floor(el.scrollWidth - el.clientWidth - 2));
  }, []);

  // An edit changes the list, not its tabs' widths: only their captions do.
  const captions = openFiles.map((t) => t.id + "\n" + tabCaption(t)).join("\n");
  useEffect(() => {
    recheck();
    window.addEventListener("resize", recheck);
    return () => window.removeEventListener("resize", recheck);
  }, [recheck, captions]);

  // Bring the shown tab into view.
  useLayoutEffect(() => {
    const el = stripRef.current;
    const tab = el?.querySelectorAll<HTMLElement>(".tab-item")[activeFileIndex];
    if (!el || !tab) return;
    const left = tab.offsetLeft;
    const right = left + tab.offsetWidth;
    if (left < el.scrollLeft) el.scrollTo({ left, behavior: "smooth" });
    else if (right > el.scrollLeft + el.clientWidth) el.scrollTo({ left: right - el.clientWidth, behavior: "smooth" });
  }, [activeFileIndex, openFiles.length]);

  useEffect(() => {
    if (!menu) return;
    const hide = () => setMenu(null);
    window.addEventListener("click", hide);
    return () => window.removeEventListener("click", hide);
  }, [menu]);

  const onlyWelcome = openFiles.length === 1 && openFiles[0].kind === "welcome";

  const startPress = (e: React.MouseEvent, index: number) => {
    if (e.button !== 0 || openFiles.length < 2) return;
    const startX = e.clientX;
    let started = false;
    let target = index;
    const move = (ev: MouseEvent) => {
      if (!started) {
        if (Math.abs(ev.clientX - startX) < 5) return;
        started = true;
        document.body.style.cursor = "grabbing";
      }
      const items = stripRef.current ? Array.from(stripRef.current.querySelectorAll<HTMLElement>(".tab-item")) : [];
      let t = items.findIndex((it) => {
        const r = it.getBoundingClientRect();
        return r.left + r.width / 2 > ev.clientX;
      });
      if (t < 0) t = items.length;
      target = t;
      setDrag((d) => (d && d.targetIndex === t ? d : { draggedIndex: index, targetIndex: t }));
    };
    const up = () => {
      document.removeEventListener("mousemove", move);
      document.removeEventListener("mouseup", up);
      document.body.style.cursor = "";
      if (!started) return;
      suppressClick.current = true;
      const final = dropIndex(index, target);
      if (final !== index) onReorderTabs(moveTab(openFiles, index, final));
      requestAnimationFrame(() => {
        setDrag(null);
        suppressClick.current = false;
      });
    };
    document.addEventListener("mousemove", move);
    document.addEventListener("mouseup", up);
  };

  if (openFiles.length === 0) return null;

  const scrollBy = (dx: number) => {
    stripRef.current?.scrollBy({ left: dx, behavior: "smooth" });
    setTimeout(recheck, 300);
  };

  const dragged = drag ? openFiles[drag.draggedIndex] : null;
  const placeholder = dragged && (
    <div
      key="__placeholder"
      className="tab-item-placeholder flex h-full min-w-[120px] max-w-[220px] shrink-0 animate-pulse items-center gap-2 border-b-2 border-accent px-3 italic text-accent"
    >
      <TabIcon tab={dragged} active={false} />
      <span className="truncate text-[11px]">{tabCaption(dragged)}</span>
    </div>
  );

  return (
    <div className="relative h-9 shrink-0 select-none border-b border-border bg-secondary" data-testid="tab-bar">
      {canLeft && (
        <button
          type="button"
          aria-label="Scroll tabs left"
          className="absolute left-0 top-0 z-20 flex h-full w-8 items-center justify-center bg-gradient-to-r from-secondary via-secondary to-transparent text-text-muted hover:text-text-primary"
          onClick={() => scrollBy(-200)}
        >
          <ChevronLeft size={14} />
        </button>
      )}
      <div
        ref={stripRef}
        className="no-scrollbar flex h-full overflow-x-auto"
        onScroll={recheck}
        onWheel={(e) => {
          if (stripRef.current) stripRef.current.scrollLeft += e.deltaY;
        }}
      >
        {openFiles.map((tab, i) => {
          const active = i === activeFileIndex;
          const special = isSpecial(tab);
          const git = !special && tab.path ? GIT_LETTERS[gitStatusByPath[tab.path] ?? ""] : undefined;
          const dirty = !special && tab.hasUnsavedChanges;
          const closable = !onlyWelcome;
          const isDragged = drag?.draggedIndex === i;
          return [
            drag && drag.targetIndex === i ? placeholder : null,
            <div
              key={tab.id + ":" + i}
              className={`tab-item group relative flex h-full min-w-[120px] max-w-[220px] shrink-0 cursor-grab items-center gap-2 border-r border-border px-3 transition-all ${
                active ? "bg-primary text-text-primary" : "text-text-muted hover:bg-white/5"
              } ${isDragged ? "scale-95 opacity-20 grayscale" : ""}`}
              data-active={active ? "true" : "false"}
              data-testid="tab"
              title={tab.path ?? tabCaption(tab)}
              onMouseDown={(e) => startPress(e, i)}
              onClick={() => {
                if (suppressClick.current) return;
                onTabSwitch(i);
              }}
              onContextMenu={(e) => {
                e.preventDefault();
                e.stopPropagation();
                if (!onlyWelcome) setMenu({ x: e.clientX, y: e.clientY, index: i });
              }}
            >
              {active && (
                <span
                  className={`absolute inset-x-0 top-0 h-0.5 ${
                    special ? "bg-cyan-400 shadow-[0_0_8px_rgba(34,211,238,0.7)]" : "bg-amber-400 shadow-[0_0_8px_rgba(251,191,36,0.7)]"
                  }`}
                />
              )}
              <TabIcon tab={tab} active={active} />
              <span
                data-testid="tab-caption"
                className={`flex-1 truncate text-[11px] font-medium ${tab.isMissingOnDisk ? "text-red-400 line-through" : ""}`}
              >
                {tabCaption(tab)}
              </span>
              {git && <span className={`text-[10px] font-bold ${git[1]}`}>{git[0]}</span>}
              <span className="relative flex h-4 w-4 shrink-0 items-center justify-center">
                {dirty && (
                  <span data-testid="unsaved-dot" className="h-2 w-2 rounded-full bg-amber-400 group-hover:hidden" />
                )}
                {closable && (
                  <button
                    type="button"
                    aria-label="Close tab"
                    data-testid="tab-close"
                    className={`h-4 w-4 items-center justify-center rounded hover:bg-white/10 ${
                      dirty ? "hidden group-hover:flex" : active ? "flex" : "hidden group-hover:flex"
                    }`}
                    onMouseDown={(e) => e.stopPropagation()}
                    onClick={(e) => {
                      e.stopPropagation();
                      onTabClose(i);
                    }}
                  >
                    <X size={12} />
                  </button>
                )}
              </span>
            </div>,
          ];
        })}
        {drag && drag.targetIndex >= openFiles.length ? placeholder : null}
      </div>
      {canRight && (
        <button
          type="button"
          aria-label="Scroll tabs right"
          className="absolute right-0 top-0 z-20 flex h-full w-8 items-center justify-center bg-gradient-to-l from-secondary via-secondary to-transparent text-text-muted hover:text-text-primary"
          onClick={() => scrollBy(200)}
        >
          <ChevronRight size={14} />
        </button>
      )}
      {menu && (
        <div
          data-testid="tab-menu"
          className="fixed z-50 min-w-[190px] rounded-md border border-border bg-secondary py-1 text-xs text-text-primary shadow-2xl"
          style={{ left: menu.x, top: menu.y }}
          onClick={(e) => e.stopPropagation()}
        >
          {(
            [
              ["Close", null],
              ["-", null],
              ["Close All to the Left", "left"],
              ["Close All to the Right", "right"],
              ["Close Others", "other"],
              ["-", null],
              ["Close All", "all"],
            ] as [string, BulkKind | null][]
          ).map(([label, mode], k) =>
            label === "-" ? (
              <div key={k} className="my-1 h-px bg-border" />
            ) : (
              <button
                key={k}
                type="button"
                className={`block w-full px-3 py-1.5 text-left hover:bg-accent/20 ${mode === "all" ? "text-amber-400" : ""}`}
                onClick={() => {
                  const index = menu.index;
                  setMenu(null);
                  if (mode) onTabCloseBulk(mode, index);
                  else onTabClose(index);
                }}
              >
                {label}
              </button>
            ),
          )}
        </div>
      )}
    </div>
  );
}

export default memo(TabBar);
