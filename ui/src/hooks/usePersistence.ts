// Writing the page's state back: settings to page storage on every change and to the
// settings file a second after the last change (once the file was read); the tab list to
// page storage once per frame, after the frame of the change (after a typing pause for
// large texts, and after the editor has a long note's whole text) and at once when the
// page goes; the workspace session when the page goes or the window closes.
import { useEffect, useState } from "react";
import { textLoad } from "../lib/textLoad";
import type { Page } from "../state/page";
import { KEYS, type KeyValueStore, type UserSettings } from "../state/storage";
import type { OpenFileTab } from "../state/tabRecord";
import type { TabsState, TabsStore } from "../state/tabs";
import { keepsText, TabListWriter, writeTabList } from "../state/tabStorage";

// Tab texts above this size in all wait for a typing pause. The write runs right after
// the key's frame, before it is shown: at 200,000 characters it took 2-6 ms of each key.
export const LARGE_TABS = 65536;
export const LARGE_TABS_PAUSE_MS = 300;

export function usePersistence(
  { settings: settingsStore, tabs: tabsStore, documents, workspaces, onCloseRequested }: Page,
  settings: UserSettings,
  tabs: TabsState,
): void {
  useEffect(() => {
    settingsStore.writeStorage();
    if (!settingsStore.loaded) return;
    const timer = setTimeout(settingsStore.writeFile, 1000);
    return () => clearTimeout(timer);
  }, [settingsStore, settings]);

  const [tabList] = useState(() => tabListWrites(tabsStore, documents.storageRefused));
  useEffect(() => {
    tabList.schedule(tabs);
  }, [tabList, tabs]);

  useEffect(() => {
    const session = () => void workspaces.saveSession();
    window.addEventListener("pagehide", tabList.flush);
    window.addEventListener("beforeunload", tabList.flush);
    window.addEventListener("beforeunload", session);
    // Closing the window unloads no page: the platform asks first and waits a little (as
    // long as a question is open). Unsaved text page storage could not take is asked
    // about; false keeps the window open.
    const offClose = onCloseRequested(async () => {
      tabList.flush();
      if (!(await documents.settleRefused())) return false;
      tabList.flush();
      await workspaces.saveSession();
    });
    return () => {
      window.removeEventListener("pagehide", tabList.flush);
      window.removeEventListener("beforeunload", tabList.flush);
      window.removeEventListener("beforeunload", session);
      offClose();
    };
  }, [tabList, documents, workspaces, onCloseRequested]);
}

type Pending = { frame?: number; timer?: ReturnType<typeof setTimeout>; load?: () => void };

// The stored tab list's writes: one writer for the page's life, so the text of tabs that
// did not change is reused. `refused` hears, after each write, the tabs whose unsaved
// text page storage did not take.
export function tabListWrites(
  tabsStore: TabsStore,
  refused: (tabs: OpenFileTab[]) => void = () => {},
  store: KeyValueStore = localStorage,
) {
  const writer = new TabListWriter();
  const tooLong = { length: Infinity };
  let pending: Pending | null = null;
  const cancel = (p: Pending | null) => {
    if (p?.frame !== undefined) cancelAnimationFrame(p.frame);
    p?.load?.();
    clearTimeout(p?.timer);
  };
  const flush = () => {
    if (!pending) return;
    cancel(pending);
    pending = null;
    const cur = tabsStore.get();
    const left = writeTabList(store, writer, cur.tabs, tooLong);
    try {
      store.setItem(KEYS.activeFileIndex, String(cur.active));
    } catch (e) {
      console.error("Failed to write the open tabs to page storage:", e);
    }
    refused(left);
  };
  const schedule = (state: TabsState) => {
    cancel(pending);
    let size = 0;
    for (const t of state.tabs) if (keepsText(t)) size += t.content.length;
    const wait = size > LARGE_TABS ? LARGE_TABS_PAUSE_MS : 0;
    const p: Pending = {};
    pending = p;
    p.frame = requestAnimationFrame(() => {
      p.frame = undefined;
      // after the next frame: a task queued from this one runs before the key's frame is
      // shown (the storage's copy of a 6 KB note took up to 5 ms of it)
      if (!wait) return void (p.frame = requestAnimationFrame(() => {
        p.frame = undefined;
        p.timer = setTimeout(flush, 0);
      }));
      p.load = textLoad.whenDone(() => {
        p.load = undefined;
        p.timer = setTimeout(flush, wait);
      });
    });
  };
  return { flush, schedule };
}
