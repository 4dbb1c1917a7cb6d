import { describe, expect, it } from "vitest";
import { parseAutoSaveInterval, systemGitUsable } from "../src/lib/settings";

describe("auto-save interval field", () => {
  it.each([
    ["10", 10],
    ["2.9", 2],
    ["1e3", 1],
    ["1", 1],
    ["99999", 99999],
    ["0", null],
    ["-5", null],
    ["", null],
    ["abc", null],
  ])("%j gives %j", (text, value) => expect(parseAutoSaveInterval(text)).toBe(value));
});

describe("system git availability", () => {
  it("counts as available when the capabilities are unknown", () => {
    expect(systemGitUsable(null)).toBe(true);
    expect(systemGitUsable({ systemGitAvailable: false })).toBe(false);
  });
});
