import { afterEach, describe, expect, it } from "vitest";
import { KeyHold } from "../src/lib/heldKeys";

let field: HTMLTextAreaElement;
const reached: string[] = [];
const press = (key: string, mods: KeyboardEventInit = {}) =>
  field.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...mods }));

function setup() {
  field = document.createElement("textarea");
  document.body.appendChild(field);
  reached.length = 0;
  field.addEventListener("keydown", (e) => reached.push(e.key));
}
afterEach(() => field?.remove());

describe("keys held while a view loads", () => {
  it("holds typing and list keys from the focused field and hands them over in order", () => {
    setup();
    const hold = new KeyHold();
    hold.start();
    expect(hold.holding).toBe(true);
    for (const k of ["z", "e", "x", "Backspace", "n", " ", "é", "😀", "ArrowDown", "Enter"]) expect(press(k)).toBe(false);
    expect(reached).toEqual([]);
    expect(hold.take()).toEqual({ text: "zen é😀", keys: ["ArrowDown", "Enter"] });
    expect(hold.holding).toBe(false);
    press("a");
    expect(reached).toEqual(["a"]);
    expect(hold.take()).toEqual({ text: "", keys: [] });
  });

  it.each([
    ["Escape", {}],
    ["p", { ctrlKey: true, shiftKey: true }],
    ["z", { altKey: true, ctrlKey: true }],
    ["[", { metaKey: true }],
    ["Shift", { shiftKey: true }],
    ["F5", {}],
    ["a", { isComposing: true }],
  ])("%s %o passes on untouched", (key, mods) => {
    setup();
    const hold = new KeyHold();
    hold.start();
    expect(press(key, mods)).toBe(true);
    expect(reached).toEqual([key]);
    expect(hold.take()).toEqual({ text: "", keys: [] });
  });

  it("a second start while holding keeps what was held", () => {
    setup();
    const hold = new KeyHold();
    hold.start();
    press("a");
    hold.start();
    press("b");
    expect(hold.take().text).toBe("ab");
  });
});
