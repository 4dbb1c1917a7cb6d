// Every 1.5 s (and at once when the open files or the active tab change) the open files'
// snapshots are read; the tab store marks gone files and reloads clean tabs changed on
// disk, and the documents store asks about files changed under unsaved text.
import { useEffect, useMemo, useRef } from "react";
import type { DocumentStore } from "../state/documents";
import type { TabsState } from "../state/tabs";

export const POLL_MS = 1500;

export function useOutsideChangePoll(documents: DocumentStore, { tabs, active }: TabsState): void {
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
    const check = () => documents.checkFiles(paths, times.current, () => live);
    void check();
    const timer = setInterval(check, POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [documents, pathsKey, active]);
}
