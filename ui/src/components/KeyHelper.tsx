// The key helper: a corner card listing the shortcuts that go with the keys held now.
import { memo } from "react";

function KeyHelper({ rows }: { rows: { label: string; text: string }[] }) {
  if (rows.length === 0) return null;
  return (
    <div
      data-testid="key-helper"
      className="pointer-events-none fixed bottom-10 right-6 z-40 w-72 rounded-lg border border-border bg-secondary/95 p-3 text-xs shadow-2xl"
    >
      <div className="mb-2 text-[10px] font-semibold uppercase tracking-wider text-accent">Key Helper</div>
      {rows.slice(0, 8).map((r) => (
        <div key={r.label} className="flex justify-between gap-3 py-0.5">
          <span className="truncate text-text-primary">{r.label}</span>
          <span className="shrink-0 font-mono text-text-muted">{r.text}</span>
        </div>
      ))}
    </div>
  );
}

export default memo(KeyHelper);
