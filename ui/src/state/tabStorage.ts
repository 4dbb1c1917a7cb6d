// The tab list in page storage: reading it back, writing it after every change, and the
// first list at start.
import { KEYS, readBool, readInt, type KeyValueStore } from "./storage";
import { makeSpecialTab, makeUntitledTab, storedSelection, type OpenFileTab, type SpecialKind, type TabKind } from "./tabRecord";
import type { TabsState } from "./tabs";

// A stored record marks a special tab with a flag of its own, the form every version has
// stored; in memory the tab has its `kind` instead.
type Flag = "isSettings" | "isWelcome" | "isGlobalSearch";
const FLAGS: Record<SpecialKind, Flag> = { settings: "isSettings", welcome: "isWelcome", "global-search": "isGlobalSearch" };

export type StoredTab = Omit<OpenFileTab, "kind"> & Partial<Record<Flag, boolean>>;

// A record with more than one flag takes the first of settings, welcome, search.
function kindOf(o: Record<string, unknown>): TabKind {
  for (const kind of Object.keys(FLAGS) as SpecialKind[]) if (o[FLAGS[kind]] === true) return kind;
  return "note";
}

export function storedTab({ kind, ...rest }: OpenFileTab): StoredTab {
  return kind === "note" ? rest : { ...rest, [FLAGS[kind]]: true };
}

function isStoredTab(v: unknown): v is StoredTab {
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
  return parsed.filter(isStoredTab).map((stored): OpenFileTab => {
    // A change left undecided is found and asked about again by the first check.
    const { isChangedOnDisk: _undecided, isSettings: _s, isWelcome: _w, isGlobalSearch: _g, ...t } = stored;
    return {
      ...t,
      kind: kindOf(stored),
      hasUnsavedChanges: t.hasUnsavedChanges === true,
      selection: storedSelection(t.selection),
      activeLine: typeof t.activeLine === "number" ? t.activeLine : 0,
    };
  });
}

// The stored tab list, written as JSON.stringify would write the stored records, but
// reusing the text of tabs that did not change and of saved texts that stayed the same:
// the list holds every tab's text and is written after each edit.
export class TabListWriter {
  private byTab = new WeakMap<OpenFileTab, string>();
  private saved = new Map<string, { text: string; json: string }>();

  write(tabs: OpenFileTab[]): string {
    const live = new Set<string>();
    // joined with + rather than join(): a join copies every tab's text once more, while
    // the pieces added up are copied once, by the storage write
    let out = "[";
    tabs.forEach((t, i) => {
      live.add(t.id);
      let json = this.byTab.get(t);
      if (json === undefined) {
        json = this.one(t);
        this.byTab.set(t, json);
      }
      out += (i > 0 ? "," : "") + json;
    });
    for (const id of this.saved.keys()) if (!live.has(id)) this.saved.delete(id);
    return out + "]";
  }

  private one(t: OpenFileTab): string {
    let out = "";
    for (const [k, v] of Object.entries(storedTab(t))) {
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
      out += (out === "" ? "" : ",") + JSON.stringify(k) + ":" + json;
    }
    return "{" + out + "}";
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
  } else if (showWelcome && !tabs.some((t) => t.kind === "welcome")) {
    tabs = [...tabs, makeSpecialTab("welcome")];
    active = tabs.length - 1;
  }
  return { state: { tabs, active }, legacyPath: stored.length === 0 && legacy ? legacy : null };
}
