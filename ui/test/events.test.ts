import { describe, expect, it } from "vitest";
import { isTextField, keyOf } from "../src/lib/events";

describe("key names as WebKitGTK sends them", () => {
  it.each([
    [{ key: "Unidentified", code: "Tab" }, "Tab"],
    [{ key: "Tab", code: "Tab" }, "Tab"],
    [{ key: "Unidentified", code: "KeyA" }, "Unidentified"],
    [{ key: "a", code: "KeyA" }, "a"],
  ])("%j reads as %s", (e, want) => expect(keyOf(e)).toBe(want));
});

describe("text fields for the Cut/Copy/Paste menu", () => {
  const make = (html: string) => {
    const box = document.createElement("div");
    box.innerHTML = html;
    return box.firstElementChild;
  };
  it.each([
    ["<textarea></textarea>", true],
    ["<input>", true],
    ['<input type="search">', true],
    ['<input type="Password">', true],
    ['<input type="number">', true],
    ['<input type="range">', false],
    ['<input type="checkbox">', false],
    ['<input type="radio">', false],
    ['<input type="color">', false],
    ['<input type="file">', false],
    ['<input type="button">', false],
    ["<button>x</button>", false],
    ["<div>x</div>", false],
  ])("%s: %s", (html, want) => expect(isTextField(make(html))).toBe(want));

  it("an editable element counts, nothing does not", () => {
    const el = make("<div>x</div>") as HTMLElement;
    Object.defineProperty(el, "isContentEditable", { value: true });
    expect(isTextField(el)).toBe(true);
    expect(isTextField(null)).toBe(false);
  });
});
