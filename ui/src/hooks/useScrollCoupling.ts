// Editor and preview scroll together by proportion. The side the user scrolls leads; the
// other side's own scroll events are ignored until 50 ms after the last lead. A frame can
// take longer than that, so the follower's answer to the place written into it is also
// known by that place: it never leads, however late it comes.
import { useCallback, useRef } from "react";
import { Timers } from "../lib/timers";
import type { DocumentView } from "../state/documentView";

type Side = "editor" | "preview";
type Scroller = Pick<HTMLElement, "scrollTop" | "scrollHeight" | "clientHeight">;

export class ScrollCoupling {
  private source: Side | null = null;
  private timers = new Timers();
  // The place last written into each side, until that side's scroll event answers it.
  private written: Record<Side, number | null> = { editor: null, preview: null };

  couple(from: Side, src: Scroller, dst: Scroller | null): void {
    const echo = this.written[from];
    this.written[from] = null;
    if (echo !== null && Math.abs(src.scrollTop - echo) < 1) return;
    if (this.source && this.source !== from) return;
    this.source = from;
    const ratio = src.scrollTop / (src.scrollHeight - src.clientHeight);
    if (dst && !Number.isNaN(ratio)) {
      const before = dst.scrollTop;
      dst.scrollTop = ratio * (dst.scrollHeight - dst.clientHeight);
      const to: Side = from === "editor" ? "preview" : "editor";
      if (dst.scrollTop !== before) this.written[to] = dst.scrollTop;
    }
    this.timers.restart("scroll-" + from, 50, () => {
      this.source = null;
    });
  }
}

export function useScrollCoupling(view: DocumentView) {
  const coupling = useRef<ScrollCoupling | null>(null);
  coupling.current ??= new ScrollCoupling();
  const c = coupling.current;
  const onEditorScroll = useCallback(
    (e: React.UIEvent<HTMLTextAreaElement>) => c.couple("editor", e.currentTarget, view.previewRef.current),
    [c, view],
  );
  const onPreviewScroll = useCallback(() => {
    const p = view.previewRef.current;
    if (p) c.couple("preview", p, view.editorRef.current);
  }, [c, view]);
  return { onEditorScroll, onPreviewScroll };
}
