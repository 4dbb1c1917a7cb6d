// One line of the shortcut editor: shows an action's binding and, while recording, takes
// the next key press as its new binding.
import { useEffect, useRef } from "react";
import { shortcutText, type Keybinding } from "../state/keybindings";
import { actionDescription, actionTitle, recordKey, setRecordingShortcut } from "../state/keybindingRecorder";

export type KeybindingRowProps = {
  action: string;
  binding: Keybinding;
  isMac: boolean;
  isRecording: boolean;
  onToggleRecording: () => void;
  onSave: (binding: Keybinding) => void;
};

export default function KeybindingRow({ action, binding, isMac, isRecording, onToggleRecording, onSave }: KeybindingRowProps) {
  const button = useRef<HTMLButtonElement>(null);
  // The listener lives as long as the recording; the latest callbacks are read through refs.
  const latest = useRef({ onToggleRecording, onSave, isMac });
  latest.current = { onToggleRecording, onSave, isMac };

  useEffect(() => {
    if (!isRecording) return;
    setRecordingShortcut(true);
    button.current?.focus();
    const onKeyDown = (e: KeyboardEvent) => {
      // Nothing else on the page may see keys while a shortcut is recorded.
      e.preventDefault();
      e.stopImmediatePropagation();
      const step = recordKey(e, latest.current.isMac);
      if (step.kind === "cancel") latest.current.onToggleRecording();
      else if (step.kind === "binding") latest.current.onSave(step.binding);
    };
    document.addEventListener("keydown", onKeyDown, true);
    return () => {
      document.removeEventListener("keydown", onKeyDown, true);
      setRecordingShortcut(false);
    };
  }, [isRecording]);

  return (
    <div className="flex items-center justify-between gap-4 rounded-lg border border-border bg-secondary/50 px-4 py-3" data-testid={`keybinding-${action}`}>
      <div className="min-w-0">
        <div className="text-sm font-medium text-text-primary">{actionTitle(action)}</div>
        <div className="mt-0.5 truncate text-[10px] uppercase tracking-wider text-text-muted">{actionDescription(action)}</div>
      </div>
      <button
        ref={button}
        type="button"
        onClick={onToggleRecording}
        className={`shrink-0 rounded-md border px-3 py-1.5 font-mono text-xs transition-colors ${
          isRecording
            ? "animate-pulse border-accent bg-accent/20 text-accent"
            : "border-border bg-primary text-text-primary hover:border-accent/60"
        }`}
      >
        {isRecording ? "Press keys..." : shortcutText(binding, isMac)}
      </button>
    </div>
  );
}
