// The page's keyboard: a key press that resolves to an action (state/actions) runs it and
// goes no further. Also tracks the held modifiers for the key helper.
import { useEffect, useRef, useState } from "react";
import { runAction, type ActionContext } from "../state/actions";
import { isRecordingShortcut } from "../state/keybindingRecorder";
import { resolveShortcut, type HeldModifiers } from "../state/keybindings";

const NONE: HeldModifiers = { mod: false, shift: false, alt: false, meta: false };

export function useShortcuts(c: ActionContext, isMac: boolean): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // While a keybinding row records a key, the press is the new binding, not a shortcut.
      if (isRecordingShortcut()) return;
      const name = resolveShortcut(e, c.settings.get().keybindings, isMac);
      if (!name || !runAction(name, c)) return;
      e.preventDefault();
      e.stopPropagation();
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, [c, isMac]);
}

export function useHeldModifiers(isMac: boolean): HeldModifiers {
  const [held, setHeld] = useState<HeldModifiers>(NONE);
  // Compared here, not in a state update: an update that keeps the same value may still
  // render the whole page once before React bails out, and that for every key typed.
  const shown = useRef(NONE);
  useEffect(() => {
    const show = (next: HeldModifiers) => {
      const h = shown.current;
      if (h.mod === next.mod && h.shift === next.shift && h.alt === next.alt && h.meta === next.meta) return;
      shown.current = next;
      setHeld(next);
    };
    const mods = (e: KeyboardEvent) =>
      show({ mod: isMac ? e.metaKey : e.ctrlKey, shift: e.shiftKey, alt: e.altKey, meta: isMac ? false : e.metaKey });
    const blur = () => show(NONE);
    window.addEventListener("keydown", mods, true);
    window.addEventListener("keyup", mods, true);
    window.addEventListener("blur", blur);
    return () => {
      window.removeEventListener("keydown", mods, true);
      window.removeEventListener("keyup", mods, true);
      window.removeEventListener("blur", blur);
    };
  }, [isMac]);
  return held;
}
