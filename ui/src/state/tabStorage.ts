// The tab list in page storage: reading it back, writing it after every change, and the
// first list at start.
import { makeSpecialTab, makeUntitledTab, type OpenFileTab, type Selection } from "./tabRecord";
import { KEYS, readBool, readInt, type KeyValueStore } from "./storage";
import type { TabsState } from "./tabs";

function isTab(v: unknown): v is OpenFileTab {
  if (!v || typeof v !== "object") return false;
  const o = v as Record<string, unknown>;
  return (
    typeof o.id === "string" &&
    (o.path === null || typeof o.path === "string") &&
    typeof o.content === "string" &&
    typeof o.lastSavedContent === "string"
  );
}

// Stored tabs: anything that is not a list of tab records gives no tabs; records
// missing optional parts get their defaults.
export function parseStoredTabs(text: string | null): OpenFileTab[] {
  if (!text) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.filter(isTab).map(({ isChangedOnDisk: _undecided, ...t }) => {
    // A change left undecided is found and asked about again by the first check.
    const sel = t.selection as Selection | undefined;
    return {
      ...t,
      hasUnsavedChanges: t.hasUnsavedChanges === true,
      selection:
        sel && typeof sel.start === "number" && typeof sel.end === "number" ? sel : { start: 0, end: 0 },
      activeLine: typeof t.activeLine === "number" ? t.activeLine : 0,
    };
  });
}

// The stored tab list, written as JSON.stringify would write it, but reusing the
// text of tabs that did not change and of saved texts that stayed the same: the
// list holds every tab's text and is written after each edit.
export class TabListWriter {
  private byTab = new WeakMap<OpenFileTab, string>();
  private saved = new Map<string, { text: string; json: string }>();

  write(tabs: OpenFileTab[]): string {
    const live = new Set<string>();
    const parts = tabs.map((t) => {
      live.add(t.id);
      let json = this.byTab.get(t);
      if (json === undefined) {
        json = this.one(t);
        this.byTab.set(t, json);
      }
      return json;
    });
    for (const id of this.saved.keys()) if (!live.has(id)) this.saved.delete(id);
    return "[" + parts.join(",") + "]";
  }

  private one(t: OpenFileTab): string {
    const fields: string[] = [];
    for (const [k, v] of Object.entries(t)) {
      if (v === undefined) continue;
      let json: string;
      if (k === "lastSavedContent" && typeof v === "string") {
        const c = this.saved.get(t.id);
        if (c && c.text === v) json = c.json;
        else {
          json = JSON.stringify(v);
          this.saved.set(t.id, { text: v, json });
        }
      } else json = JSON.stringify(v);
      fields.push(JSON.stringify(k) + ":" + json);
    }
    return "{" + fields.join(",") + "}";
  }
}

// The first tab list, from page storage. `legacyPath` is the single file an older
// version kept, to be opened once the page runs (only when no tabs were stored).
export function initialTabs(store: KeyValueStore, now: number): { state: TabsState; legacyPath: string | null } {
  const stored = parseStoredTabs(store.getItem(KEYS.openFiles));
  const showWelcome = readBool(store, KEYS.showWelcome, true);
  const legacy = store.getItem(KEYS.currentFile);
  let tabs = stored;
  let active = readInt(store, KEYS.activeFileIndex, 0);
  if (!tabs[active]) active = 0;
  if (tabs.length === 0) {
    tabs = showWelcome || legacy ? [makeSpecialTab("welcome")] : [makeUntitledTab(now)];
    active = 0;
  } else if (showWelcome && !tabs.some((t) => t.isWelcome)) {
    tabs = [...tabs, makeSpecialTab("welcome")];
    active = tabs.length - 1;
  }
  return { state: { tabs, active }, legacyPath: stored.length === 0 && legacy ? legacy : null };
}
