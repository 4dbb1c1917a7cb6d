// What the views show of the active document beside the editor: the outline's text
// (300 ms behind typing), the heading trail at the caret (150 ms), and the preview's
// render requests (hooks/usePreviewRendering answers them). It also holds the editor and
// preview elements and the editor's selection, which the editor writes as the user moves.
// A long note shown is rendered at once, but its preview is shown, and the line opened at
// scrolled to again, once the editor has all of its text (lib/textLoad): the editor's
// text comes first.
import type { RefObject } from "react";
import { headingTrail, lineOfOffset, lineStartOffset, previewHeading } from "../lib/outline";
import { previewContent } from "../lib/previewBox";
import { TextLoad, staged, textLoad } from "../lib/textLoad";
import { QUIET_MS, quietFor } from "../lib/userActivity";
import { afterFrame, Timers } from "../lib/timers";
import { Store } from "./store";
import { isSpecial, type OpenFileTab, type Selection } from "./tabRecord";
import type { TabsStore } from "./tabs";

export type DocumentViewState = { outline: string; trail: string[] };

// A render request: the text, and how long to wait for more typing first (0: now);
// `shown`, when given, shows the answer (it runs `show` when the time has come, and
// answers a cancel).
export type RenderRequest = { text: string; delay: number; shown?: (show: () => void) => () => void };

const textOf = (t: OpenFileTab | null | undefined) => (t && !isSpecial(t) ? t.content : "");

export class DocumentView extends Store<DocumentViewState> {
  readonly editorRef: RefObject<HTMLTextAreaElement | null> = { current: null };
  readonly previewRef: RefObject<HTMLElement | null> = { current: null };
  readonly selectionRef: { current: Selection };
  private timers = new Timers();
  private renders = new Set<(r: RenderRequest) => void>();

  constructor(
    private tabs: TabsStore,
    private fontSize: () => number,
    private load: TextLoad = textLoad,
    // the preview's first build of a long note holds the window for a while: it waits,
    // as its growth does, until the user has left the window alone for half a second
    private quiet: () => boolean = quietFor(QUIET_MS),
  ) {
    const first = tabs.activeDocument();
    super({ outline: textOf(first), trail: [] });
    this.selectionRef = { current: first ? { ...first.selection } : { start: 0, end: 0 } };
    tabs.onShow((t) => this.shown(t));
  }

  onRender(listener: (r: RenderRequest) => void): () => void {
    this.renders.add(listener);
    return () => this.renders.delete(listener);
  }

  private render(text: string, delay: number, shown?: RenderRequest["shown"]): void {
    for (const l of this.renders) l({ text, delay, shown });
  }

  // A render request at once; a long text's answer is shown once the editor has all of
  // it and has drawn a frame with it (the editor begins its load before the next frame),
  // and the user is not typing.
  private renderNow(text: string): void {
    this.render(text, 0, staged(text) ? (show) => this.afterLoad(show) : undefined);
  }

  private afterLoad(fn: () => void): () => void {
    let cancel = () => {};
    const whenQuiet = () => {
      if (this.quiet()) return fn();
      const timer = setTimeout(whenQuiet, 50);
      cancel = () => clearTimeout(timer);
    };
    const frame = requestAnimationFrame(() => {
      cancel = this.load.whenDone(() => {
        cancel = afterFrame(whenQuiet);
      });
    });
    return () => {
      cancelAnimationFrame(frame);
      cancel();
    };
  }

  // Renders the active document now (start-up).
  renderActive = (): void => this.renderNow(textOf(this.tabs.activeDocument()));

  // Another tab became active: everything follows it at once.
  private shown(t: OpenFileTab | undefined): void {
    const text = textOf(t);
    this.timers.cancel("outline");
    this.setState({ ...this.state, outline: text });
    this.selectionRef.current = t && !isSpecial(t) ? { ...t.selection } : { start: 0, end: 0 };
    this.renderNow(text);
  }

  // The editor's new text.
  edit = (text: string): void => {
    if (!this.tabs.editActive(text)) return;
    this.render(text, 150);
    this.timers.restart("outline", 300, () => this.setState({ ...this.state, outline: text }));
  };

  // The caret is on `line` (the selection is in selectionRef).
  cursorMoved = (line: number): void => {
    if (!this.tabs.moveCursor(line, this.selectionRef.current)) return;
    this.timers.restart("trail", 150, () => {
      const trail = headingTrail(textOf(this.tabs.activeDocument()), line);
      // the same trail again (most keys) re-renders nothing
      const cur = this.state.trail;
      if (trail.length === cur.length && trail.every((t, i) => t === cur[i])) return;
      this.setState({ ...this.state, trail });
    });
  };

  // Text put in by the page (a pasted image's link), the caret after it.
  insert = (text: string, caret: number): void => {
    this.selectionRef.current = { start: caret, end: caret };
    this.edit(text);
    this.cursorMoved(lineOfOffset(text, caret));
    setTimeout(() => {
      this.editorRef.current?.focus();
      this.editorRef.current?.setSelectionRange(caret, caret);
    }, 0);
  };

  // An outline entry: the caret goes to its line and the preview scrolls to its heading.
  goToHeading = (id: string, lineIndex: number): void => {
    const offset = lineStartOffset(textOf(this.tabs.activeDocument()), lineIndex);
    this.selectionRef.current = { start: offset, end: offset };
    this.editorRef.current?.setSelectionRange(offset, offset);
    this.cursorMoved(lineIndex);
    const n = parseInt(id.replace("heading-", ""), 10);
    const heading = previewHeading(previewContent(this.previewRef.current), n);
    heading?.scrollIntoView({ behavior: "smooth", block: "start" });
  };

  // Focuses the editor once it is drawn; `caret` places the caret, `scrollLine` scrolls
  // that line to the middle. If the user has put the focus in another field meanwhile
  // (a rename clicked while the file opened), it stays there. A long note's first screens
  // take keys at once: the editor keeps the caret through its second step, and the line
  // is scrolled to again after it unless the caret has moved.
  focusEditor = (caret?: number, scrollLine?: number): void => {
    const before = document.activeElement;
    const scroll = (ta: HTMLTextAreaElement, line: number) => {
      const lh = this.fontSize() * 1.6;
      const visible = ta.clientHeight / lh;
      ta.scrollTop = Math.max(0, (line - visible / 2) * lh);
    };
    setTimeout(() => {
      const ta = this.editorRef.current;
      if (!ta) return;
      const now = document.activeElement;
      if (now && now !== before && now !== ta && now !== document.body) return;
      ta.focus();
      if (caret !== undefined) {
        ta.setSelectionRange(caret, caret);
        this.selectionRef.current = { start: caret, end: caret };
      }
      if (scrollLine === undefined) return;
      scroll(ta, scrollLine);
      const { start, end } = this.selectionRef.current;
      this.load.whenDone(() => {
        const el = this.editorRef.current;
        const sel = this.selectionRef.current;
        if (el && sel.start === start && sel.end === end) scroll(el, scrollLine);
      });
    }, 50);
  };
}
