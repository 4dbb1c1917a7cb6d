import { describe, expect, it } from "vitest";
import {
  changeChoice,
  changedMessage,
  closeChoice,
  closeMessage,
  lostByWrite,
  pollStep,
  settleInOrder,
  type DiskState,
} from "../src/state/saveGuard";

const tab = (content: string, lastSavedContent: string, isMissingOnDisk = false) => ({
  content,
  lastSavedContent,
  hasUnsavedChanges: content !== lastSavedContent,
  isMissingOnDisk,
});
const disk = (content: string | null, modifiedMs: number | null = 2000): DiskState => ({ exists: true, modifiedMs, content });
const gone: DiskState = { exists: false, modifiedMs: null, content: null };

describe("pollStep", () => {
  const cases: [string, ReturnType<typeof tab>, DiskState, number | undefined, ReturnType<typeof pollStep>][] = [
    ["clean tab, file changed: quiet reload", tab("a", "a"), disk("b"), 1000, { kind: "reload", text: "b" }],
    ["clean tab, first look only records the time", tab("a", "a"), disk("b"), undefined, { kind: "none" }],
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
