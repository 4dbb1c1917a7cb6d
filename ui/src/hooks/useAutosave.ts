// With autosave on, the active document (when it has a file that exists) is saved every
// interval while its text differs from the saved one; a file changed outside is asked
// about first, and a change left undecided holds it.
import { useEffect } from "react";
import type { DocumentStore } from "../state/documents";
import { autosavePeriodMs, type UserSettings } from "../state/storage";
import { isSpecial } from "../state/tabRecord";
import type { TabsState, TabsStore } from "../state/tabs";

export function useAutosave(
  tabsStore: TabsStore,
  documents: DocumentStore,
  tabs: TabsState,
  { autoSaveEnabled, autoSaveInterval }: Pick<UserSettings, "autoSaveEnabled" | "autoSaveInterval">,
): void {
  useEffect(() => {
    const t = tabs.tabs[tabs.active];
    if (!autoSaveEnabled || !t || isSpecial(t) || !t.path || t.isMissingOnDisk) return;
    const id = t.id;
    const timer = setInterval(() => {
      const cur = tabsStore.activeTab();
      if (cur && cur.id === id && cur.content !== cur.lastSavedContent) void documents.autoSave(id);
    }, autosavePeriodMs(autoSaveInterval));
    return () => clearInterval(timer);
  }, [tabsStore, documents, tabs, autoSaveEnabled, autoSaveInterval]);
}
