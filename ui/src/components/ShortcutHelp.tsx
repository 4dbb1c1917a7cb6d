// The sheet of the main keyboard shortcuts. Its content is fixed (the sheet's own fields
// in state/actions): it follows neither the platform nor the user's bindings.
import { Command, Option, X } from "lucide-react";
import { sheetSections } from "../state/actions";

const SECTIONS = sheetSections();

function Cap({ k }: { k: string }) {
  let body: React.ReactNode = k;
  if (k === "⌘") body = <Command size={12} className="opacity-70" aria-label="Command" />;
  else if (k === "⌥") body = <Option size={12} className="opacity-70" aria-label="Option" />;
  else if (k === "⇧") body = <span className="font-sans text-[11px] leading-none opacity-70">⇧</span>;
  return (
    <kbd className="inline-flex h-6 min-w-[20px] items-center justify-center rounded border border-border bg-secondary px-1.5 font-mono text-xs text-text-primary">
      {body}
    </kbd>
  );
}

export type ShortcutHelpProps = { isOpen: boolean; onClose: () => void };

export default function ShortcutHelp({ isOpen, onClose }: ShortcutHelpProps) {
  if (!isOpen) return null;
  return (
    // pointer-events: over the command palette the body takes no pointer input.
    <div
      className="pointer-events-auto fixed inset-0 z-[70] flex items-center justify-center bg-black/40 p-4 backdrop-blur-sm"
      onClick={onClose}
      data-testid="shortcut-help"
      data-overlay="shortcut-help"
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Keyboard Shortcuts"
        className="flex max-h-[80vh] w-full max-w-[42rem] flex-col overflow-hidden rounded-xl border border-border bg-primary text-text-primary shadow-2xl"
        onClick={(e) => e.stopPropagation()}
      >
        <div className="flex items-center justify-between border-b border-border px-5 py-3">
          <h2 className="text-sm font-semibold">Keyboard Shortcuts</h2>
          <button type="button" onClick={onClose} aria-label="Close" className="rounded p-1 text-text-muted hover:bg-white/5 hover:text-text-primary">
            <X size={16} />
          </button>
        </div>
        <div className="grid flex-1 grid-cols-1 gap-x-8 gap-y-5 overflow-y-auto px-5 py-4 md:grid-cols-2">
          {SECTIONS.map((s) => (
            <section key={s.title}>
              <h3 className="mb-2 text-[11px] font-semibold uppercase tracking-wider text-accent">{s.title}</h3>
              <ul className="space-y-1.5">
                {s.rows.map(([label, keys]) => (
                  <li key={label} className="flex items-center justify-between gap-3 text-xs">
                    <span className="text-text-muted">{label}</span>
                    <span className="flex gap-1">
                      {keys.map((k) => (
                        <Cap key={k} k={k} />
                      ))}
                    </span>
                  </li>
                ))}
              </ul>
            </section>
          ))}
        </div>
        <div className="flex flex-wrap items-center gap-1 border-t border-border px-5 py-3 text-[11px] text-text-muted">
          Note: On Windows/Linux, replace
          <kbd className="inline-flex items-center gap-1 rounded border border-border bg-secondary px-1.5 py-0.5 font-mono text-text-primary">
            <Command size={11} className="opacity-70" /> ⌘
          </kbd>
          with <Cap k="Ctrl" /> and
          <kbd className="inline-flex items-center gap-1 rounded border border-border bg-secondary px-1.5 py-0.5 font-mono text-text-primary">
            <Option size={11} className="opacity-70" /> ⌥
          </kbd>
          with <Cap k="Alt" />.
        </div>
      </div>
    </div>
  );
}
