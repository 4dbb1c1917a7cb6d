// The explorer's tree as one flat list of rows, in the order they are shown, with each row's
// height; and the window of rows a scroll position shows. Only those rows are rendered, so a
// folder of thousands of notes opens as fast as one of thirty.
import { folderKey } from "./paths";

export type FileEntry = { name: string; path: string; is_dir: boolean };
export type EditKind = "new-file" | "new-folder" | "rename";
export type InlineEdit = { parentDir: string; type: EditKind; originalPath?: string; originalName?: string };

export type Row =
  | { kind: "root"; key: string; root: string; index: number; open: boolean }
  | { kind: "dir"; key: string; entry: FileEntry; depth: number; open: boolean }
  | { kind: "file"; key: string; entry: FileEntry; depth: number }
  | { kind: "edit"; key: string; depth: number; edit: InlineEdit }
  | { kind: "loading"; key: string };

export const ROW_HEIGHT = 20;
export const ROOT_HEIGHT = 24;
// Between two roots: a margin, a rule and a padding.
export const ROOT_GAP = 17;

export function rowHeight(row: Row): number {
  if (row.kind !== "root") return ROW_HEIGHT;
  return ROOT_HEIGHT + (row.index > 0 ? ROOT_GAP : 0);
}

type Tree = {
  roots: string[];
  listings: Record<string, FileEntry[] | undefined>;
  expanded: Record<string, boolean | undefined>;
  loading: ReadonlySet<string>;
  edit: InlineEdit | null;
};

export function explorerRows(t: Tree): Row[] {
  const rows: Row[] = [];
  const entries = (dir: string, depth: number) => {
    const key = folderKey(dir);
    const editHere = t.edit && t.edit.parentDir === key ? t.edit : null;
    if (editHere?.type === "new-folder") rows.push({ kind: "edit", key: `edit:${key}`, depth, edit: editHere });
    for (const entry of t.listings[key] ?? []) {
      if (editHere?.type === "rename" && folderKey(editHere.originalPath ?? "") === entry.path) {
        rows.push({ kind: "edit", key: `edit:${entry.path}`, depth, edit: editHere });
      } else if (entry.is_dir) {
        const open = !!t.expanded[entry.path];
        rows.push({ kind: "dir", key: entry.path, entry, depth, open });
        if (open) entries(entry.path, depth + 1);
      } else {
        rows.push({ kind: "file", key: entry.path, entry, depth });
      }
    }
    if (editHere?.type === "new-file") rows.push({ kind: "edit", key: `edit:${key}`, depth, edit: editHere });
  };
  t.roots.forEach((root, index) => {
    const key = folderKey(root);
    const open = !!t.expanded[key];
    rows.push({ kind: "root", key: `root:${root}`, root, index, open });
    if (!open) return;
    if (t.loading.has(key) && !t.listings[key]) rows.push({ kind: "loading", key: `loading:${key}` });
    else entries(key, 1);
  });
  return rows;
}

// Where each row starts, and the total height after the last one.
export function rowOffsets(rows: Row[]): Float64Array {
  const out = new Float64Array(rows.length + 1);
  for (let i = 0; i < rows.length; i++) out[i + 1] = out[i] + rowHeight(rows[i]);
  return out;
}

// The rows [start, end) that meet the band from `top` for `height` pixels, widened by
// `overscan` rows on each side.
export function visibleRange(offsets: Float64Array, top: number, height: number, overscan: number): [number, number] {
  const n = offsets.length - 1;
  // The last row starting at or above `top`.
  let lo = 0;
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (mid < n && offsets[mid] <= top) lo = mid;
    else hi = mid - 1;
  }
  let end = lo;
  while (end < n && offsets[end] < top + height) end++;
  return [Math.max(0, lo - overscan), Math.min(n, end + overscan)];
}

// The scroll position that shows row `index` whole with `margin` pixels around it, moving
// as little as it can from `top` (past the list's end, the scroller stops at its own).
export function scrollToShow(offsets: Float64Array, index: number, top: number, height: number, margin = 0): number {
  const start = Math.max(0, offsets[index] - margin);
  const end = offsets[index + 1] + margin;
  if (start < top) return start;
  if (end > top + height) return Math.max(0, Math.min(start, end - height));
  return top;
}
