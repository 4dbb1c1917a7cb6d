// The tab list against the disk: what the outside-change poll's snapshots make of the tabs.
import type { FileSnapshot } from "../platform/commands";
import { pollStep, type DiskState } from "./saveGuard";
import type { OpenFileTab } from "./tabRecord";

// What the outside-change poll makes of the files' snapshots (the rules: pollStep). A tab
// whose file is gone is marked missing (its text stays); a file changed on disk since the
// last poll reloads a tab without unsaved changes; a file that is back clears the mark.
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
