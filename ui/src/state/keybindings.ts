// User-definable shortcuts: the default bindings, merging stored bindings, matching a key press.
import { ACTIONS, actionList, type ActionName, type BindableAction } from "./actions";

export type Keybinding = { key: string; mod: boolean; shift?: boolean; alt?: boolean; meta?: boolean };
export type Keybindings = Record<string, Keybinding>;

// The bindable actions in table order, their labels and default keys, from state/actions.
export const ACTION_IDS: readonly ActionId[] = actionList.filter(([, a]) => a.key).map(([id]) => id as ActionId);
export type ActionId = BindableAction;

export const ACTION_LABELS = Object.fromEntries(ACTION_IDS.map((id) => [id, ACTIONS[id].label])) as Record<ActionId, string>;

export function defaultKeybindings(): Keybindings {
  return Object.fromEntries(ACTION_IDS.map((id) => [id, { ...ACTIONS[id].key }]));
}

function isBinding(v: unknown): v is Keybinding {
  if (!v || typeof v !== "object") return false;
  const o = v as Record<string, unknown>;
  return typeof o.key === "string" && o.key !== "" && typeof o.mod === "boolean";
}

// Entries without a key or for an unknown action would break matching and the key
// helper, so they are dropped; the legacy "l" binding of the outline moves to the default.
function cleanEntries(raw: unknown): Keybindings {
  const out: Keybindings = {};
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return out;
  for (const [id, v] of Object.entries(raw as Record<string, unknown>)) {
    if ((ACTION_IDS as readonly string[]).includes(id) && isBinding(v)) out[id] = v;
  }
  const toc = out.toggleToc;
  if (toc && toc.key === "l" && toc.shift !== true) out.toggleToc = defaultKeybindings().toggleToc;
  return out;
}

export function keybindingsFromStorage(text: string | null): Keybindings {
  let parsed: unknown = null;
  if (text) {
    try {
      parsed = JSON.parse(text);
    } catch {
      parsed = null;
    }
  }
  return { ...defaultKeybindings(), ...cleanEntries(parsed) };
}

export function mergeKeybindings(current: Keybindings, fromFile: unknown): Keybindings {
  return { ...current, ...cleanEntries(fromFile) };
}

export function detectMac(platform: string = typeof navigator !== "undefined" ? navigator.platform : ""): boolean {
  return /Mac|iPhone|iPod|iPad/.test(platform);
}

export type KeyEventLike = {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
};

export function matchesBinding(binding: Keybinding | undefined, e: KeyEventLike, isMac: boolean): boolean {
  if (!binding) return false;
  const mod = isMac ? e.metaKey : e.ctrlKey;
  if (binding.mod !== mod) return false;
  if ((binding.shift ?? false) !== e.shiftKey) return false;
  if ((binding.alt ?? false) !== e.altKey) return false;
  if (isMac ? binding.meta === true : (binding.meta ?? false) !== e.metaKey) return false;
  const key = binding.key.toLowerCase();
  if (e.key.toLowerCase() === key) return true;
  return /^[a-z]$/.test(key) && e.code === "Key" + key.toUpperCase();
}

// Which action a key press runs: the first in table order whose binding or fixed key
// matches; null when none.
export type Shortcut = ActionName;

export function resolveShortcut(e: KeyEventLike, bindings: Keybindings, isMac: boolean): Shortcut | null {
  for (const [id, a] of actionList) {
    if (a.key && matchesBinding(bindings[id], e, isMac)) return id;
    if (a.fixedKey?.(e)) return id;
  }
  return null;
}

export function shortcutText(binding: Keybinding, isMac: boolean): string {
  const parts: string[] = [];
  if (binding.mod) parts.push(isMac ? "⌘" : "Ctrl");
  if (binding.shift) parts.push("Shift");
  if (binding.alt) parts.push(isMac ? "⌥" : "Alt");
  if (binding.meta && !isMac) parts.push("Win");
  parts.push(binding.key.toUpperCase());
  return parts.join(" + ");
}

export type HeldModifiers = { mod: boolean; shift: boolean; alt: boolean; meta: boolean };

export function keyHelperRows(
  bindings: Keybindings,
  held: HeldModifiers,
  isMac: boolean,
): { label: string; text: string }[] {
  if (!held.mod && !held.shift && !held.alt && !held.meta) return [];
  const rows: { label: string; text: string }[] = [];
  for (const [id, kb] of Object.entries(bindings)) {
    if (held.mod && !kb.mod) continue;
    if (held.shift && !kb.shift) continue;
    if (held.alt && !kb.alt) continue;
    if (held.meta && !kb.meta) continue;
    const label = ACTION_LABELS[id as ActionId];
    if (label) rows.push({ label, text: shortcutText(kb, isMac) });
  }
  return rows.sort((a, c) => a.label.localeCompare(c.label));
}
