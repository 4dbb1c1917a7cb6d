// Telling the user's unsaved text apart from a change another program (an editor, a
// checkout, a rebase) made to the same file, so that neither is lost without a question.
// The rules are plain functions; `SaveGuard` asks the question and holds a tab's
// autosave until the user decided. The documents code does the writing.
import type { MessageOptions } from "../platform";
import { lastSegment } from "../lib/paths";
import type { OpenFileTab } from "./tabRecord";

// What the disk holds for one path: the fields of a file snapshot that matter here. The
// content is in the form the page holds texts (`crlf`: the file's line ends were CRLF).
export type DiskState = { exists: boolean; modifiedMs: number | null; content: string | null; crlf?: boolean };

type TabText = Pick<OpenFileTab, "content" | "lastSavedContent" | "hasUnsavedChanges" | "isMissingOnDisk" | "isChangedOnDisk">;

// What one outside-change check does with one tab.
//   missing  mark the tab missing          found    clear the missing mark
//   reload   a clean tab takes the disk text quietly
//   changed  the file changed under unsaved text: ask before anything is written
//   settled  an undecided change is gone again (the file holds what the tab was loaded
//            from, or the tab's own text): autosave may go on
export type PollStep =
  | { kind: "none" }
  | { kind: "missing" }
  | { kind: "found" }
  | { kind: "reload"; text: string }
  | { kind: "changed" }
  | { kind: "settled" };

// `previousMs` is the time the check last saw for the path (undefined on the first look).
export function pollStep(tab: TabText, disk: DiskState, previousMs: number | undefined): PollStep {
  if (!disk.exists) return tab.isMissingOnDisk ? { kind: "none" } : { kind: "missing" };
  if (tab.hasUnsavedChanges) {
    // Judged by the text, not the time: a file changed while the program was closed
    // counts too, and a touch that keeps the text does not.
    if (lostByWrite(tab, disk, tab.content)) return { kind: "changed" };
    if (tab.isChangedOnDisk) return { kind: "settled" };
  } else if (
    // a first look counts as a change: the tab's text may come from before the start
    disk.modifiedMs !== null &&
    disk.modifiedMs !== previousMs &&
    typeof disk.content === "string" &&
    disk.content !== tab.content
  ) {
    return { kind: "reload", text: disk.content };
  }
  return tab.isMissingOnDisk ? { kind: "found" } : { kind: "none" };
}

// Whether writing `text` over the file would lose something on disk: the file exists and
// holds neither what the tab was loaded from or last saved nor `text` itself. A file that
// is no longer text (content null) cannot be shown to be unchanged.
export function lostByWrite(tab: Pick<OpenFileTab, "lastSavedContent">, disk: DiskState, text: string): boolean {
  if (!disk.exists) return false;
  return disk.content !== tab.lastSavedContent && disk.content !== text;
}

// The question about a changed file: Yes keeps the tab's text and writes it, No takes
// the file's text, a dismissed question decides nothing (and nothing is written).
export type ChangeChoice = "overwrite" | "take" | "cancel";
export const changeChoice = (answer: boolean | null): ChangeChoice =>
  answer === true ? "overwrite" : answer === false ? "take" : "cancel";

// The name a question gives a document: its file name, "Untitled" without a path.
export const documentName = (path: string | null): string => (path ? lastSegment(path) || path : "Untitled");

export const CHANGED_TITLE = "Vellora - File Changed on Disk";
export const CHANGED_KEEP = "Keep My Text and Overwrite";
export const CHANGED_TAKE = "Take the File's Text";
export const changedMessage = (path: string | null): string =>
  `File "${documentName(path)}" was changed on disk while it has unsaved changes. ` +
  "Keep your text and overwrite the file, or take the file's text? Escape decides later; nothing is written until then.";

// The question before closing a tab with unsaved changes: a dismissed question keeps
// the tab and its text.
export type CloseChoice = "save" | "drop" | "cancel";
export const CLOSE_TITLE = "Vellora - Unsaved Changes";
export const closeMessage = (path: string | null): string =>
  `File "${documentName(path)}" has unsaved changes. Save before closing?`;
export const closeChoice = (answer: boolean | null): CloseChoice =>
  answer === true ? "save" : answer === false ? "drop" : "cancel";

// Settles tabs one after another, in order, and stops at the first that must stay: the
// answer is the ids that may go, before it. `settle` answers the id the tab has now (a
// save may give it a new one), null when it stays open but the rest may go on (a save
// that did not happen), or "stop" when the user cancelled.
export async function settleInOrder(
  ids: string[],
  settle: (id: string) => Promise<string | null | "stop">,
): Promise<Set<string>> {
  const gone = new Set<string>();
  for (const id of ids) {
    const after = await settle(id);
    if (after === "stop") break;
    if (after !== null) gone.add(after);
  }
  return gone;
}

export type GuardDeps = {
  // The disk state of one path (the outside-change check's snapshot).
  snapshot: (path: string) => Promise<DiskState>;
  ask: (text: string, options: MessageOptions) => Promise<boolean | null>;
  find: (id: string) => OpenFileTab | undefined;
  // Marks a tab whose file changed under its unsaved text (autosave waits), or clears it.
  hold: (id: string, held: boolean) => void;
  // The tab takes the file's text as its saved text (and the editor shows it when active).
  take: (id: string, text: string, crlf: boolean) => void;
};

// What a write may do: go on, nothing to write (the tab took the file's text), or stop
// (the user cancelled; nothing is written).
export type WriteGate = "write" | "taken" | "cancelled";

export class SaveGuard {
  private asking = new Map<string, Promise<ChangeChoice>>();
  private writes = 0;
  private inFlight = 0;

  constructor(private deps: GuardDeps) {}

  // Before a tab's text is written over its file. `auto` (autosave): a tab whose change
  // is undecided is skipped without asking again.
  beforeWrite = async (id: string, auto: boolean): Promise<WriteGate> => {
    const tab = this.deps.find(id);
    if (!tab?.path) return "write";
    if (auto && tab.isChangedOnDisk) return "cancelled";
    let disk: DiskState;
    try {
      disk = await this.deps.snapshot(tab.path);
    } catch {
      return "write"; // the file cannot be looked at; the write reports its own failure
    }
    const cur = this.deps.find(id);
    if (!cur) return "cancelled";
    if (!lostByWrite(cur, disk, cur.content)) return "write";
    return this.decide(id, disk);
  };

  // Runs one write; the check ignores what it read while a write was under way.
  writing = async <T>(write: () => Promise<T>): Promise<T> => {
    this.inFlight++;
    try {
      return await write();
    } finally {
      this.inFlight--;
      this.writes++;
    }
  };

  // Taken before the check's request; -1 while a write is under way.
  stamp = (): number => (this.inFlight > 0 ? -1 : this.writes);

  // Whether no write ran since `stamp`: else what the check read may be older than a save.
  quietSince = (stamp: number): boolean => stamp >= 0 && stamp === this.writes && this.inFlight === 0;

  // The check saw the file of a tab with unsaved text change (pollStep "changed") in the
  // answer to a request made at `stamp`. Asks once; answers what to do, or null when
  // there is nothing to ask (a write ran since, the question is open or was put off).
  noticed = async (id: string, disk: DiskState, stamp: number): Promise<WriteGate | null> => {
    if (!this.quietSince(stamp) || this.asking.has(id)) return null;
    const tab = this.deps.find(id);
    if (!tab || tab.isChangedOnDisk) return null;
    return this.decide(id, disk);
  };

  private async decide(id: string, disk: DiskState): Promise<WriteGate> {
    let pending = this.asking.get(id);
    if (!pending) {
      const tab = this.deps.find(id);
      pending = this.deps
        .ask(changedMessage(tab?.path ?? null), { title: CHANGED_TITLE, kind: "warning", okLabel: CHANGED_KEEP, cancelLabel: CHANGED_TAKE })
        .then(changeChoice, () => "cancel" as const)
        .finally(() => this.asking.delete(id));
      this.asking.set(id, pending);
    }
    const choice = await pending;
    if (choice === "overwrite") {
      this.deps.hold(id, false);
      return "write";
    }
    if (choice === "take" && typeof disk.content === "string") {
      this.deps.take(id, disk.content, disk.crlf === true);
      return "taken";
    }
    this.deps.hold(id, true);
    return "cancelled";
  }
}
