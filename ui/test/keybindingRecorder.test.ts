import { describe, expect, it } from "vitest";
import { actionDescription, actionTitle, keyFromCode, recordKey, type KeyPress } from "../src/state/keybindingRecorder";
import { shortcutText } from "../src/state/keybindings";

describe("keyFromCode", () => {
  it.each([
    ["KeyS", "s"],
    ["KeyZ", "z"],
    ["Digit0", "0"],
    ["Comma", ","],
    ["Period", "."],
    ["Slash", "/"],
    ["Semicolon", ";"],
    ["Quote", "'"],
    ["BracketLeft", "["],
    ["BracketRight", "]"],
    ["Backslash", "\\"],
    ["Minus", "-"],
    ["Equal", "="],
    ["Backquote", "`"],
    ["Space", " "],
    ["F5", "f5"],
    ["F12", "f12"],
    ["ArrowUp", null],
    ["Enter", null],
    ["Tab", null],
    ["Backspace", null],
    ["Numpad1", null],
    ["KeyAB", null],
    ["F", null],
  ])("%s gives %j", (code, key) => expect(keyFromCode(code)).toBe(key));
});

const press = (over: Partial<KeyPress>): KeyPress => ({
  key: "x",
  code: "KeyX",
  ctrlKey: false,
  shiftKey: false,
  altKey: false,
  metaKey: false,
  ...over,
});

describe("recording a key press", () => {
  it.each([
    ["Escape stops", press({ key: "Escape", code: "Escape" }), false, { kind: "cancel" }],
    ["a lone modifier is ignored", press({ key: "Control", code: "ControlLeft", ctrlKey: true }), false, { kind: "ignore" }],
    ["CapsLock is ignored", press({ key: "CapsLock", code: "CapsLock" }), false, { kind: "ignore" }],
    ["Ctrl+Shift+arrow is ignored", press({ key: "ArrowUp", code: "ArrowUp", ctrlKey: true, shiftKey: true }), false, { kind: "ignore" }],
    ["Ctrl+S", press({ key: "s", code: "KeyS", ctrlKey: true }), false, { kind: "binding", binding: { key: "s", mod: true } }],
    ["a layout letter uses the code", press({ key: "ы", code: "KeyS", ctrlKey: true }), false, { kind: "binding", binding: { key: "s", mod: true } }],
    ["A alone", press({ key: "a", code: "KeyA" }), false, { kind: "binding", binding: { key: "a", mod: false } }],
    [
      "Ctrl+Shift+Alt+Win+1",
      press({ key: "!", code: "Digit1", ctrlKey: true, shiftKey: true, altKey: true, metaKey: true }),
      false,
      { kind: "binding", binding: { key: "1", mod: true, shift: true, alt: true, meta: true } },
    ],
    ["Command on a Mac is mod, never meta", press({ key: "k", code: "KeyK", metaKey: true }), true, { kind: "binding", binding: { key: "k", mod: true } }],
    ["Ctrl on a Mac is not mod", press({ key: "k", code: "KeyK", ctrlKey: true }), true, { kind: "binding", binding: { key: "k", mod: false } }],
    ["Ctrl+F5", press({ key: "F5", code: "F5", ctrlKey: true }), false, { kind: "binding", binding: { key: "f5", mod: true } }],
  ])("%s", (_name, e, isMac, step) => {
    expect(recordKey(e, isMac)).toEqual(step);
  });

  it("labels recorded bindings the way the row shows them", () => {
    const step = recordKey(press({ key: "F5", code: "F5", ctrlKey: true }), false);
    expect(step.kind === "binding" && shortcutText(step.binding, false)).toBe("Ctrl + F5");
    const alone = recordKey(press({ key: "a", code: "KeyA" }), false);
    expect(alone.kind === "binding" && shortcutText(alone.binding, false)).toBe("A");
  });
});

describe("action names", () => {
  it.each([
    ["toggleStatusBar", "Toggle Status Bar"],
    ["prevTab", "Prev Tab"],
    ["toggleToc", "Toggle Toc"],
    ["search", "Search"],
  ])("%s is titled %j", (id, title) => expect(actionTitle(id)).toBe(title));

  it("describes known actions and falls back to the id", () => {
    expect(actionDescription("help")).toBe("View all keyboard shortcuts");
    expect(actionDescription("customThing")).toBe("customThing");
    expect(actionDescription("toString")).toBe("toString");
  });
});
