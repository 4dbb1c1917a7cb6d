import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SearchRunner, groupResults, resultCountText, shortFolder, type SearchOutcome, type SearchResult } from "../src/lib/globalSearch";
import { GlobalSearchStore } from "../src/state/globalSearch";
import { pendingCore, settle } from "./pendingCore";

const hit = (path: string, line: number): SearchResult => ({ path, name: path.split("/").pop()!, snippet: ` text ${line} `, line });

describe("grouping", () => {
  it("groups by path in the order of each file's first hit", () => {
    const groups = groupResults([hit("/a/x.md", 1), hit("/b/y.md", 2), hit("/a/x.md", 5)]);
    expect(groups.map((g) => [g.name, g.hits.map((h) => h.index)])).toEqual([
      ["x.md", [0, 2]],
      ["y.md", [1]],
    ]);
  });

  it.each([
    [0, "0 results"],
    [1, "1 result"],
    [11, "11 results"],
  ])("%i reads %j", (n, t) => expect(resultCountText(n)).toBe(t));
});

describe("shortened folder", () => {
  const long = "/data/" + "x".repeat(69); // a folder of 75 characters
  it.each([
    ["/Users/ann/notes/a.md", "~/notes"],
    ["/Users/ann/a.md", "~"],
    ["/home/ann/a.md", "/home/ann"],
    ["C:\\notes\\sub\\a.md", "C:/notes/sub"],
    ["a.md", "/"],
    [long + "/a.md", "..." + long.slice(-57)],
  ])("%j shows %j", (path, folder) => expect(shortFolder(path)).toBe(folder));

  it("cuts to exactly 60 characters", () => expect(shortFolder(long + "/a.md")).toHaveLength(60));
});

describe("search runner", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setup() {
    const requests: { query: string; paths: string[]; resolve: (r: SearchResult[]) => void; reject: (e: unknown) => void }[] = [];
    const updates: SearchOutcome[] = [];
    const runner = new SearchRunner(
      (paths, query) => new Promise((resolve, reject) => requests.push({ query, paths, resolve, reject })),
      (o) => updates.push(o),
    );
    return { runner, requests, updates };
  }

  it("sends one request for quick typing, 150 ms after the last key, with the trimmed query", () => {
    const { runner, requests } = setup();
    runner.query("a", ["/p.md"]);
    runner.query("ab", ["/p.md"]);
    vi.advanceTimersByTime(100);
    runner.query(" abc ", ["/p.md"]);
    vi.advanceTimersByTime(149);
    expect(requests).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(requests.map((r) => [r.query, r.paths])).toEqual([["abc", ["/p.md"]]]);
  });

  it.each(["", "a", "  b ", "   "])("sends nothing for %j and clears the results", (q) => {
    const { runner, requests, updates } = setup();
    runner.query(q, []);
    vi.advanceTimersByTime(1000);
    expect(requests).toEqual([]);
    expect(updates).toEqual([{ results: [], searching: false }]);
  });

  it("ignores an answer for an older query that arrives after a newer one was typed", async () => {
    const { runner, requests, updates } = setup();
    runner.query("old", []);
    vi.advanceTimersByTime(150);
    runner.query("new", []);
    vi.advanceTimersByTime(150);
    requests[1].resolve([hit("/n.md", 1)]);
    requests[0].resolve([hit("/o.md", 1)]);
    await vi.runAllTimersAsync();
    const withResults = updates.filter((u) => u.results);
    expect(withResults).toEqual([{ results: [hit("/n.md", 1)], searching: false }]);
  });

  it("turns a failure into an empty result and logs it; a stale failure changes nothing", async () => {
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    const { runner, requests, updates } = setup();
    runner.query("xy", []);
    vi.advanceTimersByTime(150);
    requests[0].reject("disk on fire");
    await vi.runAllTimersAsync();
    expect(updates.at(-1)).toEqual({ results: [], searching: false });
    expect(err).toHaveBeenCalledWith("Search failed:", "disk on fire");
    runner.query("zz", []);
    vi.advanceTimersByTime(150);
    runner.cancel();
    const before = updates.length;
    requests[1].reject("late");
    await vi.runAllTimersAsync();
    expect(updates.length).toBe(before);
    err.mockRestore();
  });
});

describe("global search store", () => {
  it("asks the core with the files and the trimmed query; a new list selects its first hit", async () => {
    const core = pendingCore();
    const store = new GlobalSearchStore({ invoke: core.invoke, delayMs: 0 });
    store.search(" ab ", ["/a.md", "/b.md"]);
    expect(store.getSnapshot().searching).toBe(true);
    await settle();
    expect(core.calls.map((c) => [c.name, c.args])).toEqual([["search_workspace", { paths: ["/a.md", "/b.md"], query: "ab" }]]);
    await core.answer("search_workspace", [hit("/a.md", 1), hit("/a.md", 4), hit("/b.md", 2)]);
    expect(store.getSnapshot()).toMatchObject({ searching: false, selected: 0 });
    expect(store.chosen()).toEqual(hit("/a.md", 1));

    // the arrows stop at the ends; the pointer selects any hit
    const walk: [() => void, number][] = [[() => store.step(-1), 0], [() => store.step(1), 1], [() => store.step(1), 2],
      [() => store.step(1), 2], [() => store.select(1), 1], [() => store.step(-1), 0]];
    for (const [move, at] of walk) {
      move();
      expect(store.getSnapshot().selected).toBe(at);
    }
    store.select(2);
    store.search("abc", ["/a.md"]);
    await settle();
    await core.answer("search_workspace", [hit("/b.md", 9)]);
    expect(store.getSnapshot()).toEqual({ results: [hit("/b.md", 9)], searching: false, selected: 0 });
  });

  it("has nothing to open without results, and a cancelled search's answer shows nothing", async () => {
    const core = pendingCore();
    const store = new GlobalSearchStore({ invoke: core.invoke, delayMs: 0 });
    expect(store.chosen()).toBeNull();
    store.step(1);
    expect(store.getSnapshot().selected).toBe(0);
    store.search("xy", []);
    await settle();
    store.cancel();
    await core.answer("search_workspace", [hit("/a.md", 1)]);
    expect(store.getSnapshot().results).toEqual([]);
    expect(store.chosen()).toBeNull();
  });
});
