// The note's text area with its line numbers and find highlights. The text area is not
// controlled by React (a large note's text is never compared or copied per render): a
// TextAreaController drives it, with its own undo history, the formatting and indent
// keys, and pasted pictures handed on.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef } from "react";
import { escapeRegExp } from "../lib/find";
import { chunkStarts, rechunk, type LineChunk } from "../lib/lineChunks";
import { lineOfOffset } from "../lib/outline";
import type { Selection } from "../state/tabRecord";
import { Gutter, type GutterHandle } from "./Gutter";
import { TextAreaController } from "./textAreaController";

export type EditorProps = {
  value: string;
  onChange: (text: string) => void;
  editorRef: React.RefObject<HTMLTextAreaElement | null>;
  selectionRef: React.RefObject<Selection>;
  onScroll?: (e: React.UIEvent<HTMLTextAreaElement>) => void;
  fontSize: number;
  searchTerm: string;
  isSearchVisible: boolean;
  onCursorChange: (line: number) => void;
  activeLine: number;
  isTypewriterMode: boolean;
  showLineNumbers: boolean;
  searchMatchIndex: number;
  searchMatches: number[];
  onImageUpload?: (file: File) => void;
};

type MarkInfo = { term: string; regex: RegExp | null; current: number };

const HighlightChunk = memo(function HighlightChunk({
  text,
  offset,
  start,
  active,
  marks,
  typewriter,
}: {
  text: string;
  offset: number;
  start: number;
  active: number;
  marks: MarkInfo | null;
  typewriter: boolean;
}) {
  const lines = text.split("\n");
  let lineOffset = offset;
  return (
    <>
      {lines.map((l, i) => {
        const lo = lineOffset;
        lineOffset += l.length + 1;
        let body: React.ReactNode = l === "" ? " " : l;
        if (marks?.regex && l !== "") {
          const pieces = l.split(marks.regex);
          let at = lo;
          body = pieces.map((piece, k) => {
            const pieceStart = at;
            at += piece.length;
            if (piece.toLowerCase() !== marks.term) return piece;
            const cur = pieceStart === marks.current;
            return (
              <mark
                key={k}
                className={`rounded-sm text-inherit transition-colors duration-200 ${
                  cur ? "bg-amber-400/60 ring-1 ring-amber-400" : "bg-accent/40"
                }`}
              >
                {piece}
              </mark>
            );
          });
        }
        return (
          <div
            key={i}
            className="min-h-[1lh] transition-opacity duration-300"
            style={typewriter ? { opacity: start + i === active ? 1 : 0.15 } : undefined}
          >
            {body}
          </div>
        );
      })}
    </>
  );
});

function SearchMatchMarkers({ text, searchTerm }: { text: string; searchTerm: string }) {
  const marks = useMemo(() => {
    if (searchTerm === "") return [];
    const q = searchTerm.toLowerCase();
    const lines = text.split("\n");
    const n = Math.max(1, lines.length);
    const out: { index: number; top: number }[] = [];
    lines.forEach((l, i) => {
      if (l.toLowerCase().includes(q)) out.push({ index: i, top: (i / n) * 100 });
    });
    return out;
  }, [text, searchTerm]);
  if (marks.length === 0) return null;
  return (
    <div className="pointer-events-none absolute bottom-6 right-0 top-6 z-30 w-1" data-testid="match-markers">
      {marks.map((m) => (
        <div
          key={m.index}
          aria-label={"Match at line " + (m.index + 1)}
          className="absolute left-0 h-0.5 w-full bg-accent/80 shadow-[0_0_2px_rgba(255,127,80,0.5)]"
          style={{ top: m.top + "%" }}
        />
      ))}
    </div>
  );
}

function Editor(p: EditorProps) {
  const taRef = p.editorRef;
  // Created once: it holds the text area's history, its caret records and a long
  // text's pending second step.
  const ctlRef = useRef<TextAreaController | null>(null);
  ctlRef.current ??= new TextAreaController(p, p.value);
  const ctl = ctlRef.current;
  ctl.props = p;
  const gutterRef = useRef<GutterHandle>(null);
  const highlightRef = useRef<HTMLDivElement>(null);

  const lineHeight = Math.floor(p.fontSize * 1.6);
  const padLeft = p.showLineNumbers ? 72 : 24;
  const layerStyle: React.CSSProperties = {
    fontSize: p.fontSize,
    lineHeight: lineHeight + "px",
    padding: `24px 24px 24px ${padLeft}px`,
  };

  // The text area is not controlled by React: with a large document, comparing and
  // re-assigning its value on every render would cost a copy of the whole text.
  useLayoutEffect(() => ctl.showValue(p.value), [p.value]);
  // Re-apply the remembered selection after each render and once more in the next
  // frame after a new value.
  useLayoutEffect(() => ctl.restoreSelection());
  useEffect(() => ctl.restoreAfterOutside(), [p.value]);
  useEffect(() => () => ctl.dispose(), []);

  const scrollGutter = (top: number) => gutterRef.current?.scrollTo(top);

  const syncLayers = (e: React.UIEvent<HTMLTextAreaElement>) => {
    const ta = e.currentTarget;
    if (highlightRef.current) {
      highlightRef.current.scrollTop = ta.scrollTop;
      highlightRef.current.scrollLeft = ta.scrollLeft;
    }
    scrollGutter(ta.scrollTop);
    p.onScroll?.(e);
  };

  const setTextArea = useCallback((ta: HTMLTextAreaElement | null) => {
    taRef.current = ta;
    ctl.attach(ta);
  }, []);

  // Follow the current find match.
  useEffect(() => {
    const ta = taRef.current;
    const at = p.searchMatches[p.searchMatchIndex];
    if (!ta || !p.isSearchVisible || at === undefined) return;
    const line = lineOfOffset(p.value, at);
    const top = Math.max(0, line * p.fontSize * 1.6 - ta.clientHeight / 2);
    ta.scrollTo({ top, behavior: "smooth" });
    if (highlightRef.current) highlightRef.current.scrollTop = top;
    scrollGutter(top);
  }, [p.searchMatchIndex, p.isSearchVisible, p.searchMatches, p.fontSize]);

  // Re-cut from the last text, so unchanged chunks keep their objects and their DOM.
  const cut = useRef<{ value: string | null; chunks: LineChunk[] }>({ value: null, chunks: [] });
  if (cut.current.value !== p.value) cut.current = { value: p.value, chunks: rechunk(cut.current.chunks, cut.current.value, p.value) };
  const chunks = cut.current.chunks;
  const showMarks = p.isSearchVisible && p.searchTerm !== "";
  const marks = useMemo<MarkInfo | null>(
    () =>
      showMarks
        ? {
            term: p.searchTerm.toLowerCase(),
            regex: new RegExp("(" + escapeRegExp(p.searchTerm) + ")", "gi"),
            current: p.searchMatches[p.searchMatchIndex] ?? -1,
          }
        : null,
    [showMarks, p.searchTerm, p.searchMatches, p.searchMatchIndex],
  );
  const highlight = showMarks || p.isTypewriterMode;
  const starts = useMemo(() => (highlight ? chunkStarts(chunks) : []), [highlight, chunks]);
  const textLayer = "whitespace-pre-wrap break-words font-mono";

  return (
    <div className="relative flex h-full min-h-0 flex-col border-r border-border bg-primary" data-testid="editor">
      <div className="relative min-h-0 flex-1">
        {p.showLineNumbers && (
          <Gutter
            handle={gutterRef}
            chunks={chunks}
            activeLine={p.activeLine}
            className={`editor-layer pointer-events-none absolute inset-0 select-none overflow-hidden ${textLayer}`}
            style={layerStyle}
          />
        )}
        <textarea
          ref={setTextArea}
          data-testid="editor-textarea"
          spellCheck={false}
          placeholder="Type some markdown here..."
          className={`editor-textarea no-scrollbar absolute inset-0 box-border h-full w-full resize-none overflow-y-auto bg-transparent outline-none ${textLayer} ${
            p.isTypewriterMode ? "text-transparent caret-white" : "text-text-primary"
          }`}
          style={layerStyle}
          onScroll={syncLayers}
        />
        {highlight && (
          <div
            ref={highlightRef}
            aria-hidden
            className={`editor-layer pointer-events-none absolute inset-0 overflow-hidden ${textLayer} ${
              p.isTypewriterMode ? "text-text-primary" : "text-transparent"
            }`}
            style={layerStyle}
            data-testid="highlight-layer"
          >
            {chunks.map((c, i) => (
              <HighlightChunk
                key={c.key}
                text={p.value.slice(starts[i].offset, starts[i].offset + c.length - (i < chunks.length - 1 ? 1 : 0))}
                offset={starts[i].offset}
                start={starts[i].line}
                active={p.isTypewriterMode ? p.activeLine : -1}
                marks={marks}
                typewriter={p.isTypewriterMode}
              />
            ))}
          </div>
        )}
        <SearchMatchMarkers text={p.value} searchTerm={p.searchTerm} />
      </div>
    </div>
  );
}

export default memo(Editor);
