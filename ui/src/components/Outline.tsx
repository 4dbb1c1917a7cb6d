// The outline: the headings the preview shows, each moving the caret to its line. After a pause in
// typing a spinner stands in front of the list for a moment while it is built anew.
import { memo, useEffect, useMemo, useRef, useState } from "react";
import { Loader2 } from "lucide-react";
import { buildOutline, type OutlineEntry } from "../lib/outline";

type OnItemClick = (id: string, lineIndex: number) => void;

// A spinner that turns an eighth at a time: drawn without compositing, a smooth turn
// repaints every frame while it shows (200 ms after each pause in typing), and the next
// key waits behind those frames. Its turns are written straight to its style.
function SteppedSpinner({ size }: { size: number }) {
  const ref = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    let turn = 0;
    const timer = setInterval(() => {
      turn = (turn + 1) % 8;
      if (ref.current) ref.current.style.transform = `rotate(${turn * 45}deg)`;
    }, 125);
    return () => clearInterval(timer);
  }, []);
  return (
    <span ref={ref} className="inline-flex">
      <Loader2 size={size} />
    </span>
  );
}

// `html` is the preview's: the entries are its headings, `markdown` gives their lines.
function Outline({ markdown, html, onItemClick }: { markdown: string; html: string; onItemClick: OnItemClick }) {
  const entries = useMemo(() => buildOutline(html, markdown), [html, markdown]);
  const [busy, setBusy] = useState(false);
  const since = useRef<number | null>(null);
  useEffect(() => {
    const now = Date.now();
    if (since.current === null) since.current = now;
    setBusy(true);
    const t = setTimeout(() => {
      setBusy(false);
      since.current = null;
    }, Math.max(0, 200 - (now - since.current)));
    return () => clearTimeout(t);
  }, [markdown]);
  // While busy the spinner stands in front of the list, which stays laid out (hidden) and
  // changes only where the headings did: a long note's outline is thousands of entries,
  // and building them anew after every pause in typing cost the next keys a frame, and
  // the list its scroll position.
  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="outline">
      <div className="px-4 pb-2 pt-4 text-[11px] font-semibold uppercase tracking-wider text-text-muted">Navigation</div>
      <div className="relative min-h-0 flex-1">
        <div className={`h-full overflow-y-auto px-2 pb-4 ${busy ? "invisible" : ""}`} aria-hidden={busy || undefined}>
          {entries.length === 0 ? (
            !busy && <p className="px-2 py-2 text-xs text-text-muted">No headings found.</p>
          ) : (
            entries.map((h) => <OutlineButton key={h.id} {...h} onItemClick={onItemClick} />)
          )}
        </div>
        {busy && (
          <div className="absolute inset-x-0 top-0 flex justify-center py-6 text-text-muted" data-testid="outline-busy">
            <SteppedSpinner size={16} />
          </div>
        )}
      </div>
    </div>
  );
}

// (props by value: an unchanged heading skips its render)
const OutlineButton = memo(function OutlineButton(h: OutlineEntry & { onItemClick: OnItemClick }) {
  return (
    <button
      type="button"
      title={h.text}
      data-testid="outline-entry"
      onClick={() => h.onItemClick(h.id, h.lineIndex)}
      className={`block w-full truncate rounded px-2 py-1 text-left text-text-primary/90 hover:bg-accent/10 hover:text-accent ${
        h.level === 1 ? "text-sm font-medium" : h.level === 2 ? "pl-5 text-sm" : "pl-8 text-xs text-text-muted"
      }`}
    >
      {h.text}
    </button>
  );
});

export default Outline;
