// The Global Search tab: searches the recent files for a phrase (through its store,
// state/globalSearch) and opens a hit at its line.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { FileText, Folder, Search, X } from "lucide-react";
import { useStore } from "../hooks/useStore";
import { tabViewKeys } from "../lib/heldKeys";
import { MIN_QUERY_LENGTH, groupResults, resultCountText, shortFolder, type SearchResult } from "../lib/globalSearch";
import { GlobalSearchStore } from "../state/globalSearch";

export type GlobalSearchViewProps = {
  onOpenFile: (path: string, line: number) => void;
  searchPaths: string[];
};

export default function GlobalSearchView({ onOpenFile, searchPaths }: GlobalSearchViewProps) {
  const [query, setQuery] = useState("");
  const [store] = useState(() => new GlobalSearchStore());
  const { results, searching, selected } = useStore(store);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);

  useEffect(() => store.cancel, [store]);

  // The paths are compared by content: the App hands a new list on every render.
  const pathsKey = JSON.stringify(searchPaths);
  useEffect(() => store.search(query, searchPaths), [store, query, pathsKey]);

  useEffect(() => {
    const t = setTimeout(() => field.current?.focus(), 50);
    return () => clearTimeout(t);
  }, []);
  // The field takes typing from the first frame; what was typed while this view's code
  // loaded (on its first opening) starts the query.
  useLayoutEffect(() => {
    field.current?.focus();
    if (tabViewKeys.holding) setQuery(tabViewKeys.take().text);
  }, []);

  useEffect(() => {
    list.current?.querySelector<HTMLElement>(`[data-result-index="${selected}"]`)?.scrollIntoView({ block: "nearest" });
  }, [selected]);

  const trimmed = query.trim();
  const longEnough = trimmed.length >= MIN_QUERY_LENGTH;
  const groups = groupResults(results);
  const open = (r: SearchResult) => onOpenFile(r.path, r.line);

  const onKeyDown = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      const hit = store.chosen();
      if (hit) open(hit);
    } else if (e.key === "ArrowDown") {
      e.preventDefault();
      store.step(1);
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      store.step(-1);
    }
  };

  return (
    <div className="flex h-full w-full select-none bg-primary text-text-primary" data-testid="global-search">
      <aside className="flex w-80 shrink-0 flex-col border-r border-border bg-secondary/40">
        <div className="space-y-3 border-b border-border p-4">
          <h2 className="flex items-center gap-2 text-sm font-semibold">
            <Search size={16} className="text-accent" />
            Search Files
          </h2>
          <div className="relative">
            <Search size={14} className="pointer-events-none absolute left-2.5 top-1/2 -translate-y-1/2 text-text-muted" />
            <input
              ref={field}
              value={query}
              onChange={(e) => setQuery(e.target.value)}
              onKeyDown={onKeyDown}
              placeholder="Search across files..."
              autoComplete="off"
              spellCheck={false}
              className="w-full rounded-lg border border-border bg-primary py-2 pl-8 pr-8 text-sm text-text-primary outline-none placeholder:text-text-muted focus:border-accent/60"
              data-testid="global-search-input"
            />
            {query !== "" && (
              <button
                type="button"
                aria-label="Clear search"
                onClick={() => {
                  setQuery("");
                  field.current?.focus();
                }}
                className="absolute right-2 top-1/2 -translate-y-1/2 rounded p-0.5 text-text-muted hover:text-text-primary"
              >
                <X size={14} />
              </button>
            )}
          </div>
          {longEnough && (
            <div className="flex items-center justify-between text-[11px] text-text-muted">
              <span data-testid="result-count">{resultCountText(results.length)}</span>
              {searching && <span className="animate-pulse text-accent">Searching...</span>}
            </div>
          )}
        </div>

        <div className="min-h-0 flex-1 overflow-y-auto p-2">
          {!longEnough ? (
            <div className="flex flex-col items-center gap-3 px-6 py-12 text-center text-xs text-text-muted">
              <Search size={28} className="opacity-30" />
              Type at least 2 characters to search across your recent files
            </div>
          ) : results.length === 0 && !searching ? (
            <div className="flex flex-col items-center gap-3 px-6 py-12 text-center text-xs text-text-muted">
              <Search size={28} className="opacity-30" />
              No results for "{query}"
            </div>
          ) : (
            groups.map((g) => (
              <div key={g.path} className="mb-2">
                <div className="flex items-center gap-2 px-2 py-1 text-xs font-medium text-text-muted">
                  <Folder size={12} />
                  <span className="min-w-0 flex-1 truncate">{g.name}</span>
                  <span className="rounded bg-white/5 px-1.5 text-[10px]">{g.hits.length}</span>
                </div>
                {g.hits.map(({ result, index }) => (
                  <button
                    type="button"
                    key={index}
                    onMouseEnter={() => store.select(index)}
                    onClick={() => open(result)}
                    className={`flex w-full items-start gap-2 rounded-md px-2 py-1 text-left text-xs ${index === selected ? "bg-accent/10 text-accent" : "text-text-primary hover:bg-white/5"}`}
                  >
                    <span className="w-8 shrink-0 text-right font-mono text-[10px] opacity-50">{result.line}</span>
                    <span className="min-w-0 flex-1 truncate">{result.snippet.trim()}</span>
                  </button>
                ))}
              </div>
            ))
          )}
        </div>

        <div className="flex items-center gap-3 border-t border-border px-4 py-2 text-[10px] text-text-muted">
          <span>
            <kbd className="rounded border border-border px-1 font-mono">↑↓</kbd> navigate
          </span>
          <span>
            <kbd className="rounded border border-border px-1 font-mono">↵</kbd> open
          </span>
        </div>
      </aside>

      <section className="relative min-w-0 flex-1">
        {results.length > 0 ? (
          <div ref={list} className="h-full space-y-1 overflow-y-auto p-4" data-testid="search-results">
            {results.map((r, i) => (
              <button
                type="button"
                key={i}
                data-result-index={i}
                onMouseEnter={() => store.select(i)}
                onClick={() => open(r)}
                className={`relative block w-full overflow-hidden rounded-lg border px-4 py-3 text-left transition-colors ${
                  i === selected ? "border-accent/30 bg-accent/10" : "border-transparent hover:bg-secondary"
                }`}
              >
                {i === selected && <span className="absolute inset-y-0 left-0 w-1 bg-accent" />}
                <div className="flex items-center gap-3">
                  <FileText size={16} className="shrink-0 text-text-muted" />
                  <div className="min-w-0 flex-1">
                    <div className="truncate text-sm font-medium">{r.name}</div>
                    <div className="truncate text-[11px] text-text-muted">{shortFolder(r.path)}</div>
                  </div>
                  <span className="shrink-0 rounded bg-secondary px-2 py-0.5 font-mono text-[10px] text-text-muted" data-testid="line-badge">
                    Line {r.line}
                  </span>
                </div>
                <div className="mt-2 truncate font-mono text-xs text-text-muted">{r.snippet}</div>
              </button>
            ))}
            {searching && <div className="pointer-events-none absolute inset-0 bg-primary/40" />}
          </div>
        ) : (
          <div className="flex h-full flex-col items-center justify-center gap-2 text-text-muted">
            <Search size={56} className="opacity-20" />
            <div className="text-sm font-medium">{longEnough ? "No matches found" : "Search your workspace"}</div>
            <div className="text-xs opacity-70">Results will appear here</div>
          </div>
        )}
      </section>
    </div>
  );
}
