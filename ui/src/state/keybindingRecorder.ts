// Recording a shortcut from the keyboard, and how the settings view names actions.
import { action } from "./actions";
import type { Keybinding } from "./keybindings";

const PUNCTUATION: Record<string, string> = {
  Comma: ",",
  Period: ".",
  Slash: "/",
  Semicolon: ";",
  Quote: "'",
  BracketLeft: "[",
  BracketRight: "]",
  Backslash: "\\",
  Minus: "-",
  Equal: "=",
  Backquote: "`",
  Space: " ",
};

// The key a physical key code stands for, or null for keys a binding cannot hold
// (arrows, Enter, Tab, the numeric pad...). Codes keep bindings layout-independent.
export function keyFromCode(code: string): string | null {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1].toLowerCase();
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  if (code in PUNCTUATION) return PUNCTUATION[code];
  if (/^F[0-9]+$/.test(code)) return code.toLowerCase();
  return null;
}

// Whether a settings row is recording a shortcut; the page's shortcut handler stands
// aside meanwhile. Module state, not a window property: an element's id or name in a
// document could shadow that.
let recording = false;
export const isRecordingShortcut = (): boolean => recording;
export function setRecordingShortcut(on: boolean): void {
  recording = on;
}

const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "Meta", "CapsLock"]);

export type KeyPress = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "shiftKey" | "altKey" | "metaKey">;

// What one key press does while a row records: stop (Escape), nothing (a lone modifier
// or a key no binding can hold), or a new binding.
export type RecordStep = { kind: "cancel" } | { kind: "ignore" } | { kind: "binding"; binding: Keybinding };

export function recordKey(e: KeyPress, isMac: boolean): RecordStep {
  if (e.key === "Escape") return { kind: "cancel" };
  if (MODIFIER_KEYS.has(e.key)) return { kind: "ignore" };
  const key = keyFromCode(e.code);
  if (key === null) return { kind: "ignore" };
  const binding: Keybinding = { key, mod: isMac ? e.metaKey : e.ctrlKey };
  if (e.shiftKey) binding.shift = true;
  if (e.altKey) binding.alt = true;
  if (e.metaKey && !isMac) binding.meta = true;
  return { kind: "binding", binding };
}

// "toggleStatusBar" -> "Toggle Status Bar".
export function actionTitle(action: string): string {
  const spaced = action.replace(/([A-Z])/g, " $1");
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

export function actionDescription(id: string): string {
  return action(id)?.description ?? id;
}
