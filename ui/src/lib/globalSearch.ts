// The global search view's logic: debounced requests where only the newest answer counts,
// hits grouped by file, and the shortened folder shown under each hit.

import type { SearchResult } from "../platform/commands";

export type { SearchResult };

export const SEARCH_DELAY_MS = 150;
export const MIN_QUERY_LENGTH = 2;

export type SearchGroup = { path: string; name: string; hits: { result: SearchResult; index: number }[] };

// Groups in the order their first hit appears; `index` is the hit's place in the results.
export function groupResults(results: SearchResult[]): SearchGroup[] {
  const groups = new Map<string, SearchGroup>();
  results.forEach((result, index) => {
    let g = groups.get(result.path);
    if (!g) {
      g = { path: result.path, name: result.name, hits: [] };
      groups.set(result.path, g);
    }
    g.hits.push({ result, index });
  });
  return [...groups.values()];
}

export function shortFolder(path: string): string {
  const pieces = path.split(/[/\\]/);
  pieces.pop();
  let folder = pieces.join("/") || "/";
  folder = folder.replace(/^\/Users\/[^/]+/, "~");
  return folder.length > 60 ? "..." + folder.slice(-57) : folder;
}

export function resultCountText(count: number): string {
  return `${count} result${count === 1 ? "" : "s"}`;
}

// A new result list (the view then selects its first hit) and/or the searching flag.
export type SearchOutcome = { results?: SearchResult[]; searching: boolean };

// Runs one search per pause in typing. Every new query cancels the timer and makes any
// answer still on its way stale, so an old answer never replaces a newer one.
export class SearchRunner {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private generation = 0;

  constructor(
    private search: (paths: string[], query: string) => Promise<SearchResult[]>,
    private onUpdate: (outcome: SearchOutcome) => void,
    private delayMs = SEARCH_DELAY_MS,
  ) {}

  query(text: string, paths: string[]): void {
    this.cancel();
    const generation = this.generation;
    const query = text.trim();
    if (query.length < MIN_QUERY_LENGTH) {
      this.onUpdate({ results: [], searching: false });
      return;
    }
    this.onUpdate({ searching: true });
    this.timer = setTimeout(() => {
      this.timer = null;
      this.search(paths, query).then(
        (results) => {
          if (generation === this.generation) this.onUpdate({ results, searching: false });
        },
        (e) => {
          if (generation !== this.generation) return;
          console.error("Search failed:", e);
          this.onUpdate({ results: [], searching: false });
        },
      );
    }, this.delayMs);
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.generation++;
  }
}
