import { describe, expect, it } from "vitest";
import {
  changeChoice,
  changedMessage,
  closeChoice,
  closeMessage,
  lostByWrite,
  pollStep,
  SaveGuard,
  settleInOrder,
  type DiskState,
} from "../src/state/saveGuard";
import { makeFileTab } from "../src/state/tabRecord";

const tab = (content: string, lastSavedContent: string, isMissingOnDisk = false, isChangedOnDisk = false) => ({
  content,
  lastSavedContent,
  hasUnsavedChanges: content !== lastSavedContent,
  isMissingOnDisk,
  isChangedOnDisk,
});
const disk = (content: string | null, modifiedMs: number | null = 2000): DiskState => ({ exists: true, modifiedMs, content });
const gone: DiskState = { exists: false, modifiedMs: null, content: null };

describe("pollStep", () => {
  const cases: [string, ReturnType<typeof tab>, DiskState, number | undefined, ReturnType<typeof pollStep>][] = [
    ["clean tab, file changed: quiet reload", tab("a", "a"), disk("b"), 1000, { kind: "reload", text: "b" }],
    // A restored tab whose file changed while the program was closed, or a file changed
    // between its open and the first check.
    ["clean tab, file differs at the first look: reload", tab("a", "a"), disk("b"), undefined, { kind: "reload", text: "b" }],
    ["clean tab, first look at the same text", tab("a", "a"), disk("a"), undefined, { kind: "none" }],
    ["clean tab, same time", tab("a", "a"), disk("b", 1000), 1000, { kind: "none" }],
    ["clean tab, touched but same text", tab("a", "a"), disk("a"), 1000, { kind: "none" }],
    ["clean tab, no longer text", tab("a", "a"), disk(null), 1000, { kind: "none" }],
    ["clean missing tab back with its text", tab("a", "a", true), disk("a"), 1000, { kind: "found" }],
    ["clean missing tab back with other text", tab("a", "a", true), disk("b"), 1000, { kind: "reload", text: "b" }],
    ["file gone", tab("a", "a"), gone, 1000, { kind: "missing" }],
    ["file still gone", tab("a", "a", true), gone, 1000, { kind: "none" }],
    ["dirty tab, file as loaded", tab("mine", "a"), disk("a"), 1000, { kind: "none" }],
    ["dirty tab, file changed outside", tab("mine", "a"), disk("b"), 1000, { kind: "changed" }],
    // A restored tab whose file changed while the program was closed.
    ["dirty tab, changed before the first look", tab("mine", "a"), disk("b"), undefined, { kind: "changed" }],
    ["dirty tab, changed with the time kept", tab("mine", "a"), disk("b", 1000), 1000, { kind: "changed" }],
    ["dirty tab, file now holds the tab's text", tab("mine", "a"), disk("mine"), 1000, { kind: "none" }],
    ["dirty tab, file no longer text", tab("mine", "a"), disk(null), 1000, { kind: "changed" }],
    ["dirty missing tab back with its text", tab("mine", "a", true), disk("a"), 1000, { kind: "found" }],
    ["dirty missing tab back with other text", tab("mine", "a", true), disk("b"), 1000, { kind: "changed" }],
    ["dirty tab, file gone", tab("mine", "a"), gone, 1000, { kind: "missing" }],
    ["undecided tab, file still changed", tab("mine", "a", false, true), disk("b"), 1000, { kind: "changed" }],
    // Switched back to the branch it was loaded from.
    ["undecided tab, file as loaded again", tab("mine", "a", false, true), disk("a"), 1000, { kind: "settled" }],
    ["undecided tab, file holds the tab's text", tab("mine", "a", false, true), disk("mine"), 1000, { kind: "settled" }],
  ];
  it.each(cases)("%s", (_name, t, d, prev, want) => {
    expect(pollStep(t, d, prev)).toEqual(want);
  });
});

describe("lostByWrite", () => {
  const cases: [string, string, DiskState, string, boolean][] = [
    ["file as last saved", "a", disk("a"), "mine", false],
    ["file already holds the text", "a", disk("mine"), "mine", false],
    ["file gone: writing it again loses nothing", "a", gone, "mine", false],
    ["file changed outside", "a", disk("b"), "mine", true],
    ["file no longer text", "a", disk(null), "mine", true],
    // An empty file that was saved empty is still as saved.
    ["empty as saved", "", disk(""), "mine", false],
    ["emptied outside", "a", disk(""), "mine", true],
  ];
  it.each(cases)("%s", (_name, saved, d, text, want) => {
    expect(lostByWrite({ lastSavedContent: saved }, d, text)).toBe(want);
  });
});

describe("questions", () => {
  it("a dismissed question is a third answer for both questions", () => {
    expect([true, false, null].map(closeChoice)).toEqual(["save", "drop", "cancel"]);
    expect([true, false, null].map(changeChoice)).toEqual(["overwrite", "take", "cancel"]);
  });

  it("names the document by its file name, or Untitled", () => {
    expect(closeMessage("/notes/a.md")).toBe('File "a.md" has unsaved changes. Save before closing?');
    expect(closeMessage("C:\\notes\\b.md")).toBe('File "b.md" has unsaved changes. Save before closing?');
    expect(closeMessage(null)).toBe('File "Untitled" has unsaved changes. Save before closing?');
    expect(changedMessage("/notes/a.md")).toMatch(/^File "a\.md" was changed on disk while it has unsaved changes\. /);
  });
});

describe("settleInOrder", () => {
  const run = async (answers: Record<string, string | null | "stop">) => {
    const asked: string[] = [];
    const gone = await settleInOrder(Object.keys(answers), async (id) => {
      asked.push(id);
      return answers[id];
    });
    return { asked, gone: [...gone] };
  };

  it("visits every tab in order when none is cancelled", async () => {
    expect(await run({ a: "a", b: null, c: "c" })).toEqual({ asked: ["a", "b", "c"], gone: ["a", "c"] });
  });

  it("stops at a cancelled question: that tab and the ones after stay", async () => {
    expect(await run({ a: "a", b: "stop", c: "c" })).toEqual({ asked: ["a", "b"], gone: ["a"] });
    expect(await run({ a: "stop", b: "b" })).toEqual({ asked: ["a"], gone: [] });
  });

  it("a save under a new name closes the tab under that name", async () => {
    expect(await run({ "untitled-1": "/n/new.md" })).toEqual({ asked: ["untitled-1"], gone: ["/n/new.md"] });
  });
});

describe("SaveGuard", () => {
  // Tabs in a map, the disk as a map of path to state, answers handed out in order.
  function world(opts: { disk: DiskState | "fail"; answers?: (boolean | null)[]; held?: boolean }) {
    const tabs = new Map([["/n/a.md", { ...makeFileTab("/n/a.md", "saved"), content: "mine", hasUnsavedChanges: true, isChangedOnDisk: opts.held }]]);
    const questions: { text: string; options: unknown }[] = [];
    const taken: string[] = [];
    let snapshots = 0;
    const answers = [...(opts.answers ?? [])];
    const release: (() => void)[] = [];
    const guard = new SaveGuard({
      snapshot: async () => {
        snapshots++;
        if (opts.disk === "fail") throw new Error("gone");
        return opts.disk;
      },
      ask: (text, options) => {
        questions.push({ text, options });
        const a = answers.shift() ?? null;
        return new Promise((res) => release.push(() => res(a)));
      },
      find: (id) => tabs.get(id),
      hold: (id, held) => tabs.set(id, { ...tabs.get(id)!, isChangedOnDisk: held }),
      take: (id, text) => {
        taken.push(text);
        tabs.set(id, { ...tabs.get(id)!, content: text, lastSavedContent: text, hasUnsavedChanges: false, isChangedOnDisk: false });
      },
    });
    // Answers every open question, once the awaits before it have run.
    const answerAll = async () => {
      for (let i = 0; i < 5; i++) await Promise.resolve();
      while (release.length) release.shift()!();
    };
    const run = async <T>(p: Promise<T>) => {
      await answerAll();
      return p;
    };
    return { guard, tabs, questions, taken, run, answerAll, snapshots: () => snapshots, tab: () => tabs.get("/n/a.md")! };
  }

  it("writes without a question when the file is as it was saved, or gone, or cannot be looked at", async () => {
    for (const disk of [{ exists: true, modifiedMs: 1, content: "saved" }, gone, "fail" as const]) {
      const w = world({ disk });
      expect(await w.run(w.guard.beforeWrite("/n/a.md", true))).toBe("write");
      expect(w.questions).toEqual([]);
    }
  });

  it("asks about a file changed outside; each answer does what it says", async () => {
    const changed = disk("theirs");
    const cases: [boolean | null, string, { content: string; isChangedOnDisk?: boolean }][] = [
      [true, "write", { content: "mine", isChangedOnDisk: false }],
      [false, "taken", { content: "theirs", isChangedOnDisk: false }],
      [null, "cancelled", { content: "mine", isChangedOnDisk: true }],
    ];
    for (const [a, gate, after] of cases) {
      const w = world({ disk: changed, answers: [a] });
      expect(await w.run(w.guard.beforeWrite("/n/a.md", false))).toBe(gate);
      expect(w.questions).toEqual([
        {
          text: changedMessage("/n/a.md"),
          options: { title: "Vellora - File Changed on Disk", kind: "warning", okLabel: "Keep My Text and Overwrite", cancelLabel: "Take the File's Text" },
        },
      ]);
      expect(w.tab()).toMatchObject(after);
    }
  });

  it("autosave waits on an undecided tab without asking again; an explicit save asks", async () => {
    const w = world({ disk: disk("theirs"), held: true, answers: [true] });
    expect(await w.run(w.guard.beforeWrite("/n/a.md", true))).toBe("cancelled");
    expect(w.questions.length + w.snapshots()).toBe(0);
    expect(await w.run(w.guard.beforeWrite("/n/a.md", false))).toBe("write");
    expect(w.questions).toHaveLength(1);
    expect(w.tab().isChangedOnDisk).toBe(false);
  });

  it("a file that is no longer text cannot be taken: the tab waits", async () => {
    const w = world({ disk: disk(null), answers: [false] });
    expect(await w.run(w.guard.beforeWrite("/n/a.md", false))).toBe("cancelled");
    expect(w.taken).toEqual([]);
    expect(w.tab().isChangedOnDisk).toBe(true);
  });

  it("writes and the check asking at once share one question", async () => {
    const w = world({ disk: disk("theirs"), answers: [false] });
    const both = Promise.all([w.guard.beforeWrite("/n/a.md", true), w.guard.noticed("/n/a.md", disk("theirs"), w.guard.stamp())]);
    await w.answerAll();
    expect(await both).toEqual(["taken", "taken"]);
    expect(w.questions).toHaveLength(1);
  });

  it("the check asks only from an answer that no write overtook, and not about an undecided tab", async () => {
    const w = world({ disk: disk("theirs"), answers: [null] });
    const before = w.guard.stamp();
    await w.guard.writing(async () => {
      // A request made during a write.
      expect(w.guard.stamp()).toBe(-1);
      expect(await w.guard.noticed("/n/a.md", disk("theirs"), -1)).toBe(null);
    });
    expect(await w.guard.noticed("/n/a.md", disk("theirs"), before)).toBe(null);
    expect(w.questions).toEqual([]);
    expect(await w.run(w.guard.noticed("/n/a.md", disk("theirs"), w.guard.stamp()))).toBe("cancelled");
    expect(await w.guard.noticed("/n/a.md", disk("theirs"), w.guard.stamp())).toBe(null);
    expect(w.questions).toHaveLength(1);
  });
});
