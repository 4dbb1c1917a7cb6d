// The preview's HTML for the document view's render requests, kept by its store
// (state/previewHtml) for the page's life.
import { useEffect, useState } from "react";
import { PreviewHtml } from "../state/previewHtml";
import type { DocumentView } from "../state/documentView";
import { useStore } from "./useStore";

export function usePreviewRendering(view: DocumentView): string {
  const [store] = useState(() => new PreviewHtml());
  useEffect(() => store.follow(view), [store, view]);
  return useStore(store);
}
