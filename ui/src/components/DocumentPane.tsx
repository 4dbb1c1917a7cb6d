// The active document: the editor and, beside it, the preview, with the split between
// them, zen mode's centred column and the coupled scrolling.
import { useCallback } from "react";
import { useScrollCoupling } from "../hooks/useScrollCoupling";
import { useStableCallback } from "../hooks/useStableCallback";
import { openUrl } from "../platform";
import { previewContent } from "../lib/previewBox";
import { closestInTarget } from "../lib/pointerPolicy";
import { linkAction } from "../lib/links";
import type { Page } from "../state/page";
import type { UserSettings } from "../state/storage";
import type { OpenFileTab } from "../state/tabRecord";
import Editor from "./Editor";
import Preview from "./Preview";
import Resizer from "./Resizer";

export type DocumentPaneProps = {
  page: Page;
  tab: OpenFileTab;
  settings: UserSettings;
  html: string;
  searchTerm: string;
  isSearchVisible: boolean;
  searchMatches: number[];
  searchIndex: number;
};

const readDataUrl = (file: File) =>
  new Promise<string>((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result));
    r.onerror = () => reject(r.error);
    r.readAsDataURL(file);
  });

export default function DocumentPane({ page, tab, settings, html, searchTerm, isSearchVisible, searchMatches, searchIndex }: DocumentPaneProps) {
  const { view, documents, workspaces } = page;
  const zen = settings.zenMode;
  const showPreview = settings.previewVisible && !zen;
  const { onEditorScroll, onPreviewScroll } = useScrollCoupling(view);

  const onImageUpload = useCallback(
    async (file: File) => {
      const r = await documents.pasteImage(file, () => readDataUrl(file), () => {
        const ta = view.editorRef.current;
        return ta ? { start: ta.selectionStart, end: ta.selectionEnd } : null;
      });
      if (r) view.insert(r.text, r.caret);
    },
    [view, documents],
  );

  const followWikilink = async (name: string) => {
    const root = workspaces.root(tab.path);
    if (root) await documents.followWikilink(name, root);
  };

  const onPreviewClick = useStableCallback((e: MouseEvent) => {
    const a = closestInTarget(e, "a");
    if (!a) return;
    e.preventDefault();
    if (e.type !== "click") return;
    const wiki = closestInTarget(e, ".wikilink");
    if (wiki) {
      const name = wiki.getAttribute("data-path");
      if (name !== null) void followWikilink(name);
      return;
    }
    const act = linkAction(a.getAttribute("href"));
    if (act.kind === "external") openUrl(act.url).catch((err) => console.error("Failed to open link:", err));
    else if (act.kind === "anchor") {
      const box = previewContent(view.previewRef.current);
      const el = box?.querySelector("#" + CSS.escape(act.id)) ?? box?.querySelector(`[name="${CSS.escape(act.id)}"]`);
      el?.scrollIntoView({ behavior: "smooth", block: "start" });
    }
  });

  const onSplitResize = useCallback((d: number) => page.settings.resizeSplit(d, window.innerWidth), [page.settings]);

  return (
    <div className={`flex h-full min-w-0 ${zen ? "justify-center" : ""}`}>
      <div
        className="h-full min-w-0"
        style={zen ? { width: "100%", maxWidth: "48rem" } : { width: showPreview ? settings.editorWidthPct + "%" : "100%" }}
      >
        <Editor
          value={tab.content}
          onChange={view.edit}
          editorRef={view.editorRef}
          selectionRef={view.selectionRef}
          onScroll={onEditorScroll}
          fontSize={zen ? Math.max(18, settings.fontSize) : settings.fontSize}
          searchTerm={searchTerm}
          isSearchVisible={isSearchVisible}
          onCursorChange={view.cursorMoved}
          activeLine={tab.activeLine}
          isTypewriterMode={settings.isTypewriterMode}
          showLineNumbers={zen ? false : settings.showLineNumbers}
          searchMatchIndex={searchIndex}
          searchMatches={searchMatches}
          onImageUpload={onImageUpload}
        />
      </div>
      {showPreview && (
        <>
          <Resizer onResize={onSplitResize} />
          <div className="h-full min-w-0" style={{ width: 100 - settings.editorWidthPct + "%" }}>
            <Preview
              htmlContent={html}
              previewRef={view.previewRef}
              onScroll={onPreviewScroll}
              documentPath={tab.path}
              onLinkClick={onPreviewClick}
            />
          </div>
        </>
      )}
    </div>
  );
}
