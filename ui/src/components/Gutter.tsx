// The line-number gutter. An invisible copy of the text, a block per line in a block per
// chunk of lines, wraps exactly as the text area does; only the numbers of the lines in
// and near the view are drawn, each at the top of its line in the copy. So a key press
// lays out one line and places a few dozen numbers, whatever the length of the note. The copy
// holds the chunks from the top down to the view, so a long note opened at its top lays
// out only its first screens twice; a spacer as tall as the rest's lines unwrapped keeps
// the scroll range.
import { memo, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState } from "react";
import type { LineChunk } from "../lib/lineChunks";
import { LONG_LINE, partOf } from "../lib/textLoad";
import { afterFrame } from "../lib/timers";

export type GutterHandle = {
  // follows the text area's vertical scroll offset
  scrollTo: (top: number) => void;
};

// chunks copied at first, and how many more below what the view needs
const FIRST_CHUNKS = 8;
const AHEAD_CHUNKS = 2;

// one block per line: a key typed lays out and repaints its own line, not its chunk's
const CopyChunk = memo(function CopyChunk({ text }: { text: string }) {
  return (
    <div>
      {text.split("\n").map((l, i) => (
        <CopyLine key={i} text={l} />
      ))}
    </div>
  );
});

// A line's text node is edited in place, only the stretch that changed: WebKit lays a
// long line out again from the edit on, where a new text would be laid out whole (a key
// at the end of a 100 KB line: about 1 ms instead of 200). So a new line longer than
// LONG_LINE comes in in parts too, a part a frame, as the text area takes it in.
const CopyLine = memo(function CopyLine({ text }: { text: string }) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const node = el.firstChild;
    if (node instanceof Text && el.childNodes.length === 1) {
      patchText(node, text);
      return;
    }
    if (text.length <= LONG_LINE) {
      el.textContent = text;
      return;
    }
    el.textContent = partOf(text);
    const copy = el.firstChild as Text;
    let cancel = () => {};
    const more = () => {
      copy.appendData(partOf(text.slice(copy.length)));
      if (copy.length < text.length) cancel = afterFrame(more);
    };
    cancel = afterFrame(more);
    return () => cancel();
  }, [text]);
  return <div ref={ref} />;
});

export function patchText(node: Text, next: string): void {
  const prev = node.data;
  if (prev === next) return;
  const most = Math.min(prev.length, next.length);
  let head = 0;
  while (head < most && prev.charCodeAt(head) === next.charCodeAt(head)) head++;
  let tail = 0;
  while (tail < most - head && prev.charCodeAt(prev.length - 1 - tail) === next.charCodeAt(next.length - 1 - tail)) tail++;
  node.replaceData(head, prev.length - head - tail, next.slice(head, next.length - tail));
}

const NUMBER = "absolute left-6 w-8 select-none text-right text-xs transition-colors duration-200";
const NUMBER_ACTIVE = NUMBER + " text-accent";
const NUMBER_IDLE = NUMBER + " text-text-muted/60";

type GutterProps = {
  chunks: LineChunk[];
  activeLine: number;
  style: React.CSSProperties;
  className: string;
  handle: React.Ref<GutterHandle>;
};

export const Gutter = memo(function Gutter({ chunks, activeLine, style, className, handle }: GutterProps) {
  const rootRef = useRef<HTMLDivElement>(null);
  const copyRef = useRef<HTMLDivElement>(null);
  const numbersRef = useRef<HTMLDivElement>(null);
  const shown = useRef(new Map<number, HTMLSpanElement>());
  const state = useRef({ chunks, activeLine, frame: 0, top: 0 });
  state.current.chunks = chunks;
  state.current.activeLine = activeLine;
  // How many chunks the copy holds; a new text (its first chunk new) starts over.
  const [copied, setCopied] = useState({ first: chunks[0]?.key, count: FIRST_CHUNKS });
  const count = Math.min(chunks.length, copied.first === chunks[0]?.key ? copied.count : FIRST_CHUNKS);
  if (copied.first !== chunks[0]?.key) setCopied({ first: chunks[0]?.key, count: FIRST_CHUNKS });
  let rest = 0;
  for (let i = count; i < chunks.length; i++) rest += chunks[i].lines;

  const place = () => {
    state.current.frame = 0;
    follow();
    const root = rootRef.current;
    const copy = copyRef.current;
    const box = numbersRef.current;
    if (!root || !copy || !box) return;
    const { chunks, activeLine, top: scrolled } = state.current;
    const els = copy.children;
    const view = root.clientHeight;
    // one screen above and below the view, so a scroll shows numbers before this runs
    const from = scrolled - view;
    const to = scrolled + 2 * view;
    let lo = 0;
    let hi = Math.min(chunks.length, els.length);
    const count = hi;
    // the view reaches past the copy: copy down to it (the spacer's lines are unwrapped,
    // so it can take a few rounds)
    const end = count ? (els[count - 1] as HTMLElement) : null;
    const bottom = end ? end.offsetTop + end.offsetHeight : 0;
    if (count < chunks.length && bottom < to) {
      const lh = parseFloat(getComputedStyle(root).lineHeight) || 1;
      let need = Math.ceil((to - bottom) / lh);
      let n = count;
      while (n < chunks.length && need > 0) need -= chunks[n++].lines;
      setCopied({ first: chunks[0]?.key, count: Math.min(chunks.length, n + AHEAD_CHUNKS) });
    }
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      const el = els[mid] as HTMLElement;
      if (el.offsetTop + el.offsetHeight <= from) lo = mid + 1;
      else hi = mid;
    }
    // a line's top in the copy is its number's top in the box (both from the root's top)
    const want = new Map<number, number>();
    let line = 0;
    for (let i = 0; i < lo; i++) line += chunks[i].lines;
    for (let i = lo; i < count; i++) {
      const el = els[i] as HTMLElement;
      if (el.offsetTop > to) break;
      const rows = el.children;
      let a = 0;
      let b = rows.length;
      while (a < b) {
        const m = (a + b) >> 1;
        const r = rows[m] as HTMLElement;
        if (r.offsetTop + r.offsetHeight <= from) a = m + 1;
        else b = m;
      }
      for (let k = a; k < rows.length; k++) {
        const y = (rows[k] as HTMLElement).offsetTop;
        if (y > to) break;
        want.set(line + k, y);
      }
      line += chunks[i].lines;
    }
    const spans = shown.current;
    for (const [n, span] of spans) {
      if (!want.has(n)) {
        span.remove();
        spans.delete(n);
      }
    }
    for (const [n, y] of want) {
      let span = spans.get(n);
      if (!span) {
        span = document.createElement("span");
        span.textContent = String(n + 1);
        span.style.lineHeight = "inherit";
        box.appendChild(span);
        spans.set(n, span);
      }
      // compared with what was written, not read back (the style's own text may differ)
      if (span.dataset.top !== String(y)) {
        span.dataset.top = String(y);
        span.style.top = y + "px";
      }
      const cls = n === activeLine ? NUMBER_ACTIVE : NUMBER_IDLE;
      if (span.className !== cls) span.className = cls;
    }
  };

  const update = () => {
    if (!state.current.frame) state.current.frame = requestAnimationFrame(place);
  };

  const follow = () => {
    const root = rootRef.current;
    if (root && root.scrollTop !== state.current.top) root.scrollTop = state.current.top;
  };

  useImperativeHandle(
    handle,
    () => ({
      scrollTo: (top: number) => {
        state.current.top = top;
        follow();
        update();
      },
    }),
    [],
  );

  // after every change of the text, the copy, the active line, the font or the padding
  // (a longer copy may let the scroll offset reach where the text area is: the frame's
  // placing follows it first; reading the offset here would lay out the whole page in
  // the middle of each key's render)
  useLayoutEffect(() => {
    update();
  }, [chunks, count, activeLine, style.fontSize, style.lineHeight, style.padding]);

  useEffect(() => {
    const root = rootRef.current;
    if (!root) return;
    // a new width wraps lines anew; a font that arrives late changes every line's width
    const sizes = new ResizeObserver(update);
    sizes.observe(root);
    // a long line's parts coming in move the lines below it
    if (copyRef.current) sizes.observe(copyRef.current);
    document.fonts?.addEventListener?.("loadingdone", update);
    return () => {
      sizes.disconnect();
      document.fonts?.removeEventListener?.("loadingdone", update);
      if (state.current.frame) cancelAnimationFrame(state.current.frame);
      state.current.frame = 0;
    };
  }, []);

  return (
    <div ref={rootRef} aria-hidden className={className} style={style} data-testid="gutter">
      <div ref={copyRef} className="invisible">
        {chunks.slice(0, count).map((c) => (
          <CopyChunk key={c.key} text={c.shown} />
        ))}
      </div>
      {rest > 0 && <div style={{ height: rest * (parseFloat(String(style.lineHeight)) || 0) }} />}
      <div ref={numbersRef} className="absolute left-0 top-0" data-testid="gutter-numbers" />
    </div>
  );
});
