// The preview pane: the rendered note in its sandboxed frame, updated in place by the
// PreviewRenderer, with its scroll and link clicks reported to the page.
import { memo, useEffect, useLayoutEffect, useRef } from "react";
import { attachPreviewFrame, type PreviewFrameHooks } from "../lib/previewBox";
import { PreviewRenderer } from "../lib/previewRender";
import { QUIET_MS, quietFor } from "../lib/userActivity";

type Props = {
  htmlContent: string;
  // The frame's scrolling element, once the frame is set up.
  previewRef: React.RefObject<HTMLElement | null>;
  onScroll?: () => void;
  documentPath: string | null;
  onLinkClick?: (e: MouseEvent) => void;
};

function Preview({ htmlContent, previewRef, onScroll, documentPath, onLinkClick }: Props) {
  const frameRef = useRef<HTMLIFrameElement>(null);
  const renderer = useRef<PreviewRenderer | null>(null);
  const hooks = useRef<PreviewFrameHooks>({ onScroll: () => {}, onClick: () => {} });
  hooks.current = { onScroll: onScroll ?? (() => {}), onClick: onLinkClick ?? (() => {}) };

  useLayoutEffect(() => {
    const frame = frameRef.current;
    if (!frame) return;
    const b = attachPreviewFrame(frame, hooks);
    renderer.current = new PreviewRenderer(b.content, { quiet: quietFor(QUIET_MS) });
    previewRef.current = b.scroller;
    return () => {
      b.detach();
      if (previewRef.current === b.scroller) previewRef.current = null;
      renderer.current = null;
    };
  }, [previewRef]);

  useEffect(() => {
    let live = true;
    renderer.current
      ?.render(htmlContent, documentPath, () => live)
      .catch((e) => console.error("Failed to render preview:", e));
    return () => {
      live = false;
    };
  }, [htmlContent, documentPath]);

  return (
    <div data-testid="preview" className="preview-pane h-full overflow-hidden bg-secondary">
      <iframe ref={frameRef} title="Preview" data-testid="preview-frame" className="block h-full w-full border-0" />
    </div>
  );
}

export default memo(Preview);
