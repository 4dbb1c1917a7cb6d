import { memo, useEffect, useRef } from "react";
import { renderDiagrams } from "../lib/diagrams";
import { typesetMath } from "../lib/math";
import { cleanHtml, rewriteImageSources } from "../lib/sanitize";

type Props = {
  htmlContent: string;
  previewRef: React.RefObject<HTMLDivElement | null>;
  onScroll?: (e: React.UIEvent<HTMLDivElement>) => void;
  documentPath: string | null;
  onLinkClick?: (e: React.MouseEvent<HTMLDivElement>) => void;
};

// One run: clean in a detached copy, typeset math, draw diagrams, swap in once.
// Only the newest run may swap.
export async function buildPreview(html: string, documentPath: string | null): Promise<DocumentFragment> {
  const frag = cleanHtml(html);
  rewriteImageSources(frag, documentPath);
  typesetMath(frag);
  await renderDiagrams(frag, frag.ownerDocument!);
  return frag;
}

function Preview({ htmlContent, previewRef, onScroll, documentPath, onLinkClick }: Props) {
  const contentRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    let live = true;
    const content = contentRef.current;
    if (!previewRef.current || !content) return;
    void buildPreview(htmlContent, documentPath).then(
      (frag) => {
        if (live) content.replaceChildren(frag);
      },
      (e) => console.error("Failed to render preview:", e),
    );
    return () => {
      live = false;
    };
  }, [htmlContent, documentPath, previewRef]);

  return (
    <div
      ref={previewRef}
      data-testid="preview"
      className="h-full overflow-y-auto bg-secondary"
      onScroll={onScroll}
      onClick={onLinkClick}
      onAuxClick={onLinkClick}
    >
      <div className="p-8">
        <div ref={contentRef} className="prose prose-custom max-w-none" data-testid="preview-content" />
      </div>
    </div>
  );
}

export default memo(Preview);
