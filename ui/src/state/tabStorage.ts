// The tab list in page storage: reading it back, writing it after every change, and the
// first list at start, held against the files it names.
import { KEYS, readBool, readInt, type KeyValueStore } from "./storage";
import { makeSpecialTab, makeUntitledTab, storedSelection, type OpenFileTab, type SpecialKind, type TabKind } from "./tabRecord";
import type { TabsState } from "./tabs";
import { textHash } from "../lib/textHash";
import { heldAgainstFile } from "./reconcile";
import type { DiskState } from "./saveGuard";

// A stored record marks a special tab with a flag of its own, the form every version has
// stored; in memory the tab has its `kind` instead.
type Flag = "isSettings" | "isWelcome" | "isGlobalSearch";
const FLAGS: Record<SpecialKind, Flag> = { settings: "isSettings", welcome: "isWelcome", "global-search": "isGlobalSearch" };

// A note with a file is stored with what its file cannot give back: its text only when
// that differs from the saved text or the file is gone (else the start reads the file
// again), and the saved text as a digest, by which the start tells whether the file still
// holds it. Lists stored before hold both texts of every tab; they load as well.
export type StoredTab = Omit<OpenFileTab, "kind" | "content" | "lastSavedContent"> & {
  content?: string;
  lastSavedContent?: string;
  savedHash?: string;
} & Partial<Record<Flag, boolean>>;

// Whether a tab's text must be stored for it to come back: every text but that of a file
// tab that holds what its file holds.
export const keepsText = (t: OpenFileTab): boolean =>
  t.kind !== "note" || !t.path || t.hasUnsavedChanges || t.isMissingOnDisk === true || t.content !== t.lastSavedContent;

// A record with more than one flag takes the first of settings, welcome, search.
function kindOf(o: Record<string, unknown>): TabKind {
  for (const kind of Object.keys(FLAGS) as SpecialKind[]) if (o[FLAGS[kind]] === true) return kind;
  return "note";
}

export const storedTab = (t: OpenFileTab): StoredTab => storedRecord(t, textHash);

function storedRecord(t: OpenFileTab, hash: (text: string) => string): StoredTab {
  const { kind, ...rest } = t;
  if (kind !== "note") return { ...rest, [FLAGS[kind]]: true };
  if (!t.path) return rest;
  const { content, lastSavedContent: saved, ...plain } = rest;
  return keepsText(t) ? { ...plain, content, savedHash: hash(saved) } : plain;
}

// A stored tab with what the start needs to hold it against its file: `fromFile` when
// its text was not stored (the file gives it), `savedHash` the digest of its saved text.
export type StoredRecord = { tab: OpenFileTab; fromFile: boolean; savedHash?: string };

function isStoredTab(v: unknown): v is StoredTab {
  if (!v || typeof v !== "object") return false;
  const o = v as Record<string, unknown>;
  if (typeof o.id !== "string") return false;
  // without a path both texts are stored; with one either may be left to the file
  if (o.path === null) return typeof o.content === "string" && typeof o.lastSavedContent === "string";
  return (
    typeof o.path === "string" &&
    (o.content === undefined || typeof o.content === "string") &&
    (o.lastSavedContent === undefined || typeof o.lastSavedContent === "string")
  );
}

// Stored tabs: anything that is not a list of tab records gives no tabs; records
// missing optional parts get their defaults.
export function readStoredTabs(text: string | null): StoredRecord[] {
  if (!text) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.filter(isStoredTab).map((stored): StoredRecord => {
    // A change left undecided is found and asked about again by the first check.
    const { isChangedOnDisk: _undecided, isSettings: _s, isWelcome: _w, isGlobalSearch: _g, savedHash, ...t } = stored;
    const dirty = t.hasUnsavedChanges === true;
    const content = t.content ?? "";
    // a clean tab's saved text is its text; an unsaved one's is known once its file is read
    const saved = t.lastSavedContent ?? (dirty ? "" : content);
    return {
      tab: {
        ...t,
        kind: kindOf(stored),
        content,
        lastSavedContent: saved,
        hasUnsavedChanges: dirty,
        selection: storedSelection(t.selection),
        activeLine: typeof t.activeLine === "number" ? t.activeLine : 0,
      },
      fromFile: t.content === undefined,
      savedHash: typeof savedHash === "string" && t.lastSavedContent === undefined ? savedHash : undefined,
    };
  });
}

export const parseStoredTabs = (text: string | null): OpenFileTab[] => readStoredTabs(text).map((r) => r.tab);

// The stored tab list, written as JSON.stringify would write the stored records, but
// reusing the text of tabs that did not change and the digests of saved texts that
// stayed the same: the list is written after each edit.
export class TabListWriter {
  private byTab = new WeakMap<OpenFileTab, string>();
  private saved = new Map<string, { text: string; hash: string }>();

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

  private hash(id: string, text: string): string {
    const c = this.saved.get(id);
    if (c && c.text === text) return c.hash;
    const hash = textHash(text);
    this.saved.set(id, { text, hash });
    return hash;
  }

  private one(t: OpenFileTab): string {
    let out = "";
    for (const [k, v] of Object.entries(storedRecord(t, (text) => this.hash(t.id, text)))) {
      if (v === undefined) continue;
      out += (out === "" ? "" : ",") + JSON.stringify(k) + ":" + JSON.stringify(v);
    }
    return "{" + out + "}";
  }
}

// The tab list written to `store` with every text it must keep when the store takes it;
// when it refuses (page storage is full), without the largest of those texts, one after
// another, until it takes the list. Answers the tabs with unsaved changes whose text was
// left out, in tab order. `tooLong` carries over from one write to the next the length of the shortest
// list refused, so that a list at least that long is not offered again.
export function writeTabList(
  store: KeyValueStore,
  writer: TabListWriter,
  tabs: OpenFileTab[],
  tooLong: { length: number },
): OpenFileTab[] {
  const texts = tabs.filter((t) => keepsText(t) && t.content.length > 0).sort((a, b) => b.content.length - a.content.length);
  const left = new Set<OpenFileTab>();
  let failure: unknown = null;
  for (;;) {
    const list = left.size === 0 ? tabs : tabs.map((t) => (left.has(t) ? withoutText(t) : t));
    const text = writer.write(list);
    if (text.length < tooLong.length) {
      try {
        store.setItem(KEYS.openFiles, text);
        return tabs.filter((t) => left.has(t) && t.hasUnsavedChanges);
      } catch (e) {
        failure = e;
        tooLong.length = text.length;
      }
    }
    const next = texts.find((t) => !left.has(t));
    if (!next) {
      console.error("Failed to write the open tabs to page storage:", failure);
      return tabs.filter((t) => t.hasUnsavedChanges);
    }
    left.add(next);
  }
}

// A tab as it is stored when its text cannot be: a file tab as its file holds it, an
// untitled one empty.
function withoutText(t: OpenFileTab): OpenFileTab {
  if (t.kind === "note" && t.path) return { ...t, content: t.lastSavedContent, hasUnsavedChanges: false, isMissingOnDisk: false };
  return { ...t, content: "", lastSavedContent: "", hasUnsavedChanges: false };
}

// The first tab list, from page storage, each note with a file held against what `disk`
// answers for it (the files as they are at start; undefined when they could not be
// looked at). `legacyPath` is the single file an older version kept, to be opened once
// the page runs (only when no tabs were stored).
export function initialTabs(
  store: KeyValueStore,
  now: number,
  disk: (path: string) => DiskState | undefined = () => undefined,
): { state: TabsState; legacyPath: string | null } {
  const stored = readStoredTabs(store.getItem(KEYS.openFiles)).map((r) => (r.tab.path && r.tab.kind === "note" ? heldAgainstFile(r, disk(r.tab.path)) : r.tab));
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
