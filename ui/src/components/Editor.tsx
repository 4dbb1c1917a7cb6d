// The note's text area with its line numbers and find highlights: not controlled by
// React (a large note's text is never compared or copied per render), with its own
// undo history, the formatting and indent keys, and pasted pictures handed on.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef } from "react";
import { FORMAT_KEYS, formatEdit, indentEdit, type Edit } from "../lib/editing";
import { escapeRegExp } from "../lib/find";
import { keyOf } from "../lib/events";
import { UndoHistory } from "../lib/history";
import { chunkStarts, rechunk, type LineChunk } from "../lib/lineChunks";
import { lineOfOffset } from "../lib/outline";
import { headOf, textLoad } from "../lib/textLoad";
import { afterFrame } from "../lib/timers";
import type { Selection } from "../state/tabRecord";
import { Gutter, type GutterHandle } from "./Gutter";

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
  const historyRef = useRef<UndoHistory | null>(null);
  if (!historyRef.current) historyRef.current = new UndoHistory(p.value, Date.now());
  const history = historyRef.current;
  const ownChange = useRef(false);
  const outsideValue = useRef(true);
  // the text shown (all of it), null until the first is put in
  const shownValue = useRef<string | null>(null);
  // a long text's part not in the text area yet (lib/textLoad), and the pending second step
  const tail = useRef("");
  const loading = useRef<(() => void) | null>(null);
  const gutterRef = useRef<GutterHandle>(null);
  const highlightRef = useRef<HTMLDivElement>(null);
  const propsRef = useRef(p);
  propsRef.current = p;

  const lineHeight = Math.floor(p.fontSize * 1.6);
  const padLeft = p.showLineNumbers ? 72 : 24;
  const layerStyle: React.CSSProperties = {
    fontSize: p.fontSize,
    lineHeight: lineHeight + "px",
    padding: `24px 24px 24px ${padLeft}px`,
  };

  // The text in the text area, with the part still to come.
  const areaText = (ta: HTMLTextAreaElement) => (tail.current === "" ? ta.value : ta.value + tail.current);

  // The second step of a long text: the rest goes in, the caret and scroll offset stay.
  const finishLoad = () => {
    loading.current = null;
    const ta = taRef.current;
    if (ta && tail.current !== "") {
      const top = ta.scrollTop;
      const direction = ta.selectionDirection;
      ta.value += tail.current;
      tail.current = "";
      const sel = p.selectionRef.current ?? { start: 0, end: 0 };
      const len = ta.value.length;
      ta.setSelectionRange(Math.min(sel.start, len), Math.min(sel.end, len), direction);
      known.current = { start: ta.selectionStart, end: ta.selectionEnd };
      ta.scrollTop = top;
    }
    textLoad.done();
  };

  // A text from outside (a note shown) may go in in two steps, when the text area is at
  // its top: an edit's text goes in whole, where the user is.
  const put = (ta: HTMLTextAreaElement, text: string, outside = false) => {
    const wasLoading = loading.current !== null;
    loading.current?.();
    loading.current = null;
    const head = outside && ta.scrollTop === 0 ? headOf(text, p.selectionRef.current?.end ?? 0) : null;
    tail.current = head === null ? "" : text.slice(head.length);
    ta.value = head ?? text;
    if (head !== null) {
      textLoad.begin();
      loading.current = afterFrame(finishLoad);
    } else if (wasLoading) textLoad.done();
  };

  // The text area is not controlled by React: with a large document, comparing and
  // re-assigning its value on every render would cost a copy of the whole text.
  useLayoutEffect(() => {
    const ta = taRef.current;
    if (ta && p.value !== shownValue.current) {
      put(ta, p.value, !ownChange.current);
      shownValue.current = p.value;
    }
    if (!ownChange.current) {
      history.reset(p.value);
      outsideValue.current = true;
    }
    ownChange.current = false;
  }, [p.value]);

  // Re-apply the remembered selection after each render and once more in the next
  // frame after a new value (whoever placed the caret wrote the record).
  // Reading a large text area's selection costs a walk over its text, so the last
  // selection read from or written to it is remembered and compared instead.
  const known = useRef<Selection>({ start: -1, end: -1 });
  const restoreSelection = () => {
    const ta = taRef.current;
    const sel = p.selectionRef.current;
    if (!ta || !sel) return;
    if (known.current.start === sel.start && known.current.end === sel.end) return;
    if (ta.selectionStart !== sel.start || ta.selectionEnd !== sel.end) ta.setSelectionRange(sel.start, sel.end);
    known.current = { start: sel.start, end: sel.end };
  };
  useLayoutEffect(restoreSelection);
  // A text from outside may have moved the text area's own selection.
  useEffect(() => {
    if (!outsideValue.current) return;
    outsideValue.current = false;
    known.current = { start: -1, end: -1 };
    const id = requestAnimationFrame(restoreSelection);
    return () => cancelAnimationFrame(id);
  }, [p.value]);

  useEffect(
    () => () => {
      if (!loading.current) return;
      loading.current();
      loading.current = null;
      textLoad.done();
    },
    [],
  );

  const emit = (text: string) => {
    if (text !== shownValue.current) {
      ownChange.current = true;
      shownValue.current = text;
      propsRef.current.onChange(text);
    }
  };

  const reportCaret = () => {
    const ta = taRef.current;
    if (!ta) return;
    const start = ta.selectionStart;
    const end = ta.selectionEnd;
    known.current = { start, end };
    if (document.activeElement === ta) p.selectionRef.current = { start, end };
    propsRef.current.onCursorChange(lineOfOffset(shownValue.current ?? "", start));
  };

  const applyEdit = (ed: Edit) => {
    const ta = taRef.current!;
    put(ta, ed.text);
    emit(ed.text);
    history.push(ed.text);
    setTimeout(() => {
      ta.focus();
      ta.setSelectionRange(ed.start, ed.end);
      p.selectionRef.current = { start: ed.start, end: ed.end };
      known.current = { start: ed.start, end: ed.end };
      propsRef.current.onCursorChange(lineOfOffset(ed.text, ed.start));
    }, 0);
  };

  const setText = (text: string) => {
    const ta = taRef.current!;
    put(ta, text);
    emit(text);
    reportCaret();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const ta = e.currentTarget as HTMLTextAreaElement;
    // read only for the keys that need it: it copies the whole text
    const text = () => areaText(ta);
    caretFresh.current = false;
    const mod = e.ctrlKey || e.metaKey;
    const k = e.key.toLowerCase();
    if (mod && !e.altKey && (k === "z" || e.code === "KeyZ")) {
      e.preventDefault();
      const t = e.shiftKey ? history.redo() : history.undo(text());
      if (t !== null) setText(t);
      return;
    }
    if (mod && !e.altKey && (k === "y" || e.code === "KeyY")) {
      e.preventDefault();
      const t = history.redo();
      if (t !== null) setText(t);
      return;
    }
    if (keyOf(e) === "Tab") {
      e.preventDefault();
      const ed = indentEdit(text(), ta.selectionStart, ta.selectionEnd, e.shiftKey);
      if (ed) applyEdit(ed);
      return;
    }
    if (mod && !e.shiftKey && !e.altKey) {
      const fk = FORMAT_KEYS.find((c) => k === c || e.code === "Key" + c.toUpperCase());
      if (fk) {
        e.preventDefault();
        const t = text();
        if (t !== history.last) history.push(t);
        applyEdit(formatEdit(t, ta.selectionStart, ta.selectionEnd, fk));
      }
    }
  };

  const caretFresh = useRef(false);
  const onInput = (e: Event) => {
    // Kept from the page's own handlers: their generic input tracking would read
    // and compare the whole text once more.
    e.stopPropagation();
    const text = areaText(e.currentTarget as HTMLTextAreaElement);
    emit(text);
    history.typed(text, Date.now());
    reportCaret();
    caretFresh.current = true;
  };

  const takeImages = (files: File[], e: Event) => {
    const upload = propsRef.current.onImageUpload;
    const images = files.filter((f) => f.type.startsWith("image/"));
    if (images.length === 0 || !upload) return;
    e.preventDefault();
    for (const f of images) upload(f);
  };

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

  // The text area's events are handled natively: the page framework's own
  // selection tracking would read the selection of a large text on every key.
  const handlers = useRef({ onInput, onKeyDown, reportCaret, takeImages });
  handlers.current = { onInput, onKeyDown, reportCaret, takeImages };
  const setTextArea = useCallback(
    (ta: HTMLTextAreaElement | null) => {
      const prev = taRef.current as (HTMLTextAreaElement & { __off?: () => void }) | null;
      prev?.__off?.();
      taRef.current = ta;
      if (!ta) return;
      const on = <K extends keyof HTMLElementEventMap>(type: K, fn: (e: HTMLElementEventMap[K]) => void) => {
        ta.addEventListener(type, fn);
        return () => ta.removeEventListener(type, fn);
      };
      const offs = [
        on("focusin", (e) => e.stopPropagation()),
        on("input", (e) => handlers.current.onInput(e)),
        on("keydown", (e) => handlers.current.onKeyDown(e)),
        on("keyup", () => {
          if (!caretFresh.current) handlers.current.reportCaret();
          caretFresh.current = false;
        }),
        on("click", () => handlers.current.reportCaret()),
        on("select", () => handlers.current.reportCaret()),
        on("paste", (e) => {
          const files: File[] = [];
          for (const item of Array.from(e.clipboardData?.items ?? [])) {
            if (!item.type.startsWith("image/")) continue;
            const f = item.getAsFile();
            if (f) files.push(f);
          }
          handlers.current.takeImages(files, e);
        }),
        on("drop", (e) => handlers.current.takeImages(Array.from(e.dataTransfer?.files ?? []), e)),
      ];
      (ta as HTMLTextAreaElement & { __off?: () => void }).__off = () => offs.forEach((f) => f());
    },
    [],
  );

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
