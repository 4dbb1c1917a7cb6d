// The tab list against the disk: what the outside-change poll's snapshots make of the tabs.
import type { FileSnapshot } from "../platform/commands";
import { pollStep, type DiskState } from "./saveGuard";
import type { OpenFileTab } from "./tabRecord";
import type { StoredRecord } from "./tabStorage";
import { textHash } from "../lib/textHash";

// What the outside-change poll makes of the files' snapshots (the rules: pollStep). A tab
// whose file is gone is marked missing (its text stays); a file changed on disk since the
// last poll, or holding other text at the first look, reloads a tab without unsaved
// changes; a file that is back clears the mark.
// A tab with unsaved changes whose file changed is listed in `changedOutside`, never
// reloaded. `times` holds each path's last seen modification time and is updated here.
export function reconcileSnapshots(
  tabs: OpenFileTab[],
  active: number,
  snaps: FileSnapshot[],
  times: Map<string, number>,
): {
  tabs: OpenFileTab[];
  changed: boolean;
  activeReloaded: boolean;
  reloaded: string[];
  changedOutside: { id: string; disk: DiskState }[];
} {
  let changed = false;
  let activeReloaded = false;
  const reloaded: string[] = [];
  const changedOutside: { id: string; disk: DiskState }[] = [];
  const list = tabs.slice();
  for (const snap of snaps) {
    const prev = times.get(snap.path);
    if (snap.exists && snap.modifiedMs !== null) times.set(snap.path, snap.modifiedMs);
    list.forEach((t, i) => {
      if (t.path !== snap.path) return;
      const step = pollStep(t, snap, prev);
      let next: OpenFileTab = t;
      if (step.kind === "missing") next = { ...t, isMissingOnDisk: true };
      else if (step.kind === "found") next = { ...t, isMissingOnDisk: false };
      else if (step.kind === "settled") next = { ...t, isMissingOnDisk: false, isChangedOnDisk: false };
      else if (step.kind === "changed") {
        if (t.isMissingOnDisk) next = { ...t, isMissingOnDisk: false };
        changedOutside.push({ id: t.id, disk: snap });
      } else if (step.kind === "reload") {
        next = { ...t, content: step.text, lastSavedContent: step.text, hasUnsavedChanges: false, isMissingOnDisk: false };
        reloaded.push(snap.path);
        if (i === active) activeReloaded = true;
      }
      if (next === t) return;
      list[i] = next;
      changed = true;
    });
  }
  return { tabs: list, changed, activeReloaded, reloaded, changedOutside };
}

// A tab from page storage held against its file as it is at start (`disk` in the tabs'
// form; undefined when it could not be looked at, which leaves the first check to it). A
// clean tab takes the file's text; one with unsaved text keeps it, and its saved text is
// the file's when the file still holds what was saved (else it stays unknown, "", and
// the first check asks about the changed file); a file gone marks the tab missing.
export function heldAgainstFile({ tab, fromFile, savedHash }: StoredRecord, disk: DiskState | undefined): OpenFileTab {
  if (!disk) return tab;
  if (!disk.exists) return { ...tab, isMissingOnDisk: true };
  const text = disk.content;
  const found = { ...tab, isMissingOnDisk: false };
  if (typeof text !== "string") return found;
  if (fromFile || !tab.hasUnsavedChanges || tab.content === text)
    return { ...found, content: text, lastSavedContent: text, hasUnsavedChanges: false };
  const saved = savedHash !== undefined && textHash(text) === savedHash ? text : tab.lastSavedContent;
  return { ...found, lastSavedContent: saved, hasUnsavedChanges: tab.content !== saved };
}
