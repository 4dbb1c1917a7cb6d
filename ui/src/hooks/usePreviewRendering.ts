// The preview's HTML for the document view's render requests, kept by its store
// (state/previewHtml) for the page's life.
import { useLayoutEffect, useState } from "react";
import { PreviewHtml } from "../state/previewHtml";
import type { DocumentView } from "../state/documentView";
import { useStore } from "./useStore";

export function usePreviewRendering(view: DocumentView): string {
  const [store] = useState(() => new PreviewHtml());
  // Following before the start-up's first render request goes out (App's layout effect).
  useLayoutEffect(() => store.follow(view), [store, view]);
  return useStore(store);
}
