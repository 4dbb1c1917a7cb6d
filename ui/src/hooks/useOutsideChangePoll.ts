// Every 1.5 s (and at once when the open files or the active tab change) the open files'
// snapshots are read; the tab store marks gone files and reloads clean tabs changed on disk.
import { useEffect, useMemo, useRef } from "react";
import { invoke } from "../platform";
import type { FileSnapshot } from "../platform/commands";
import type { TabsState, TabsStore } from "../state/tabs";

export const POLL_MS = 1500;

export function useOutsideChangePoll(tabsStore: TabsStore, { tabs, active }: TabsState): void {
  // Each path's last seen modification time, kept across polls.
  const times = useRef(new Map<string, number>());
  const pathsKey = useMemo(
    () => [...new Set(tabs.map((t) => t.path).filter((p): p is string => !!p))].join("\n"),
    [tabs],
  );
  useEffect(() => {
    if (!pathsKey) return;
    const paths = pathsKey.split("\n");
    let live = true;
    const check = async () => {
      let snaps: FileSnapshot[];
      try {
        snaps = await invoke("file_snapshots", { paths });
      } catch {
        return;
      }
      if (live) tabsStore.applySnapshots(snaps, times.current);
    };
    void check();
    const timer = setInterval(check, POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [tabsStore, pathsKey, active]);
}
