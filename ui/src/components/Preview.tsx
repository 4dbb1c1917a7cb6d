import { memo, useEffect, useRef } from "react";
import { attachPreviewBox } from "../lib/previewBox";
import { PreviewRenderer } from "../lib/previewRender";

type Props = {
  htmlContent: string;
  previewRef: React.RefObject<HTMLDivElement | null>;
  onScroll?: (e: React.UIEvent<HTMLDivElement>) => void;
  documentPath: string | null;
  onLinkClick?: (e: React.MouseEvent<HTMLDivElement>) => void;
};

function Preview({ htmlContent, previewRef, onScroll, documentPath, onLinkClick }: Props) {
  const hostRef = useRef<HTMLDivElement>(null);
  const renderer = useRef<PreviewRenderer | null>(null);
  useEffect(() => {
    let live = true;
    const host = hostRef.current;
    if (!previewRef.current || !host) return;
    renderer.current ??= new PreviewRenderer(attachPreviewBox(host));
    renderer.current
      .render(htmlContent, documentPath, () => live)
      .catch((e) => console.error("Failed to render preview:", e));
    return () => {
      live = false;
    };
  }, [htmlContent, documentPath, previewRef]);

  return (
    <div
      ref={previewRef}
      data-testid="preview"
      className="preview-pane h-full overflow-y-auto bg-secondary"
      onScroll={onScroll}
      onClick={onLinkClick}
      onAuxClick={onLinkClick}
    >
      <div className="p-8">
        <div ref={hostRef} data-preview-host="" data-testid="preview-host" />
      </div>
    </div>
  );
}

export default memo(Preview);
