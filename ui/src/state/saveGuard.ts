// Telling the user's unsaved text apart from a change another program (an editor, a
// checkout, a rebase) made to the same file, so that neither is lost without a question.
// Plain rules; the documents code asks the questions and does the writing.
import { lastSegment } from "../lib/paths";
import type { OpenFileTab } from "./tabs";

// What the disk holds for one path: the fields of a file snapshot that matter here.
export type DiskState = { exists: boolean; modifiedMs: number | null; content: string | null };

type TabText = Pick<OpenFileTab, "content" | "lastSavedContent" | "hasUnsavedChanges" | "isMissingOnDisk">;

// What one outside-change check does with one tab.
//   missing  mark the tab missing          found    clear the missing mark
//   reload   a clean tab takes the disk text quietly
//   changed  the file changed under unsaved text: ask before anything is written
export type PollStep =
  | { kind: "none" }
  | { kind: "missing" }
  | { kind: "found" }
  | { kind: "reload"; text: string }
  | { kind: "changed" };

// `previousMs` is the time the check last saw for the path (undefined on the first look).
export function pollStep(tab: TabText, disk: DiskState, previousMs: number | undefined): PollStep {
  if (!disk.exists) return tab.isMissingOnDisk ? { kind: "none" } : { kind: "missing" };
  if (tab.hasUnsavedChanges) {
    // Judged by the text, not the time: a file changed while the program was closed
    // counts too, and a touch that keeps the text does not.
    if (lostByWrite(tab, disk, tab.content)) return { kind: "changed" };
  } else if (
    previousMs !== undefined &&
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
