// Editor and preview scroll together by proportion. The side the user scrolls leads; the
// other side's own scroll events are ignored until 50 ms after the last lead.
import { useCallback, useRef } from "react";
import { Timers } from "../lib/timers";
import type { DocumentView } from "../state/documentView";

type Side = "editor" | "preview";

export function useScrollCoupling(view: DocumentView) {
  const source = useRef<Side | null>(null);
  const timers = useRef(new Timers());
  const couple = useCallback((from: Side, src: HTMLElement, dst: HTMLElement | null) => {
    if (source.current && source.current !== from) return;
    source.current = from;
    const ratio = src.scrollTop / (src.scrollHeight - src.clientHeight);
    if (dst && !Number.isNaN(ratio)) dst.scrollTop = ratio * (dst.scrollHeight - dst.clientHeight);
    timers.current.restart("scroll-" + from, 50, () => {
      source.current = null;
    });
  }, []);
  const onEditorScroll = useCallback(
    (e: React.UIEvent<HTMLTextAreaElement>) => couple("editor", e.currentTarget, view.previewRef.current),
    [couple, view],
  );
  const onPreviewScroll = useCallback(
    (e: React.UIEvent<HTMLDivElement>) => couple("preview", e.currentTarget, view.editorRef.current),
    [couple, view],
  );
  return { onEditorScroll, onPreviewScroll };
}
