// The tab list in page storage follows typing: within a frame for everyday notes, after a
// typing pause for large ones, and at once when the page goes.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LARGE_TABS_PAUSE_MS, tabListWrites } from "../src/hooks/usePersistence";
import { KEYS } from "../src/state/storage";
import { makeFileTab, type OpenFileTab } from "../src/state/tabRecord";
import type { TabsState, TabsStore } from "../src/state/tabs";

// A note of `size` characters, typed into: `typed` more letters at its end.
const note = (size: number, typed = "") => {
  const t = makeFileTab("/notes/a.md", "x".repeat(size));
  return { ...t, content: t.content + typed } as OpenFileTab;
};

const storedText = () => {
  const raw = localStorage.getItem(KEYS.openFiles);
  return raw === null ? null : (JSON.parse(raw)[0].content as string);
};

describe("stored tab list while typing", () => {
  let state: TabsState;
  const store = { get: () => state } as unknown as TabsStore;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
    localStorage.clear();
  });
  afterEach(() => {
    vi.useRealTimers();
    localStorage.clear();
  });

  // Keys 250 ms apart, as a typist types; what page storage holds after each key's frame,
  // and once typing has paused.
  const type = (size: number) => {
    const writes = tabListWrites(store);
    const afterFrame: (string | null)[] = [];
    for (const typed of ["a", "ab", "abc"]) {
      state = { tabs: [note(size, typed)], active: 0 } as TabsState;
      writes.schedule(state);
      // the key's frame, then the next one
      vi.advanceTimersByTime(40);
      afterFrame.push(storedText()?.slice(size) ?? null);
      vi.advanceTimersByTime(210);
    }
    vi.advanceTimersByTime(LARGE_TABS_PAUSE_MS);
    return { writes, afterFrame, paused: storedText()?.slice(size) ?? null };
  };

  it.each([
    ["a 6 KB note, each key's text once its frame is drawn", 6000, ["a", "ab", "abc"]],
    ["a 100 KB note, after the pause only", 100_000, [null, null, null]],
  ])("%s", (_name, size, afterFrame) => {
    const r = type(size);
    expect(r.afterFrame).toEqual(afterFrame);
    expect(r.paused).toBe("abc");
  });

  // One key typed into a note of `size`, `ms` ago: what page storage holds of it.
  const oneKey = (size: number, ms: number) => {
    const writes = tabListWrites(store);
    state = { tabs: [note(size, "k")], active: 0 } as TabsState;
    writes.schedule(state);
    vi.advanceTimersByTime(ms);
    return { writes, typed: () => storedText()?.slice(size) ?? null };
  };

  it("an everyday note's write waits for the frame after the key's, not the key's own", () => {
    const { typed } = oneKey(6000, 17);
    expect(typed()).toBeNull();
    vi.advanceTimersByTime(17);
    expect(typed()).toBe("k");
  });

  it("a large note's last key is stored at once when the page goes, without waiting for the pause", () => {
    const { writes, typed } = oneKey(100_000, 40);
    expect(typed()).toBeNull();
    writes.flush();
    expect(typed()).toBe("k");
    // and the pending write does not come back later with anything else
    localStorage.clear();
    vi.advanceTimersByTime(1000);
    expect(typed()).toBeNull();
  });
});
