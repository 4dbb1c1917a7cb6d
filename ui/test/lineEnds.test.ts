import { describe, expect, it } from "vitest";
import { diskText, heldText, isCrlf } from "../src/lib/lineEnds";

describe("line ends", () => {
  it.each([
    ["", false],
    ["no break", false],
    ["a\r\nb", true],
    ["\r\n", true],
    ["a\r\nb\r\n\r\n", true],
    ["a\nb", false],
    ["\na\r\nb", false],
    ["a\r\nb\nc", false],
    ["a\r\nb\r", false],
    ["a\rb", false],
    ["a\r\r\nb", false],
  ])("%j is CRLF: %s", (text, crlf) => expect(isCrlf(text)).toBe(crlf));

  it("a CRLF text is held with line feeds and written back byte for byte; others stay as they are", () => {
    for (const text of ["# A\r\n\r\nline\r\n", "x\r\ny"]) {
      const held = heldText(text);
      expect(held).toEqual({ text: text.replaceAll("\r\n", "\n"), crlf: true });
      expect(diskText(held.text, true)).toBe(text);
    }
    for (const text of ["a\nb\r\n", "a\rb", "plain"]) {
      expect(heldText(text)).toEqual({ text, crlf: false });
      expect(diskText(text, false)).toBe(text);
    }
    // A carriage return already before a line feed is not doubled.
    expect(diskText("a\r\nb\nc", true)).toBe("a\r\nb\r\nc");
  });
});
