// A long note, or one holding a very long line, goes into the text area in two steps: its
// first screens at once, so they are drawn within a frame of the open, then the rest after
// that frame. The text area lays out all of its text in one go whenever its value is set
// (about a second for a megabyte, 150-250 ms for a line of 100 KB), so a rest of few lines
// (a long line's) is typed in at the end instead, in parts, a few a task: the text area
// then lays out only what a part adds. A rest of many lines goes in whole (typing a line
// feed costs a few milliseconds). What needs the whole text in the text area (the caret
// and scroll an open asks for, the preview's first render, which would otherwise hold the
// text area's layout back) waits for it through `textLoad`.

// Texts from this long go in in two steps.
export const STAGED_FROM = 131072;
// The first step holds at least this much (up to a line's end): screens of text at
// any width the pane can have.
export const HEAD_CHARS = 16384;

// A text shorter than STAGED_FROM that holds a line longer than this goes in in two steps
// too, the line in the second: the open and that line's layout are then two tasks.
export const LONG_LINE = 2 * HEAD_CHARS;

// Whether `text` goes in in two steps.
export function staged(text: string): boolean {
  if (text.length >= STAGED_FROM) return true;
  if (text.length <= LONG_LINE) return false;
  for (let at = 0; ; ) {
    const nl = text.indexOf("\n", at);
    if ((nl < 0 ? text.length : nl) - at > LONG_LINE) return true;
    if (nl < 0) return false;
    at = nl + 1;
  }
}

// The first step of `text`, or null when it goes in whole: it is short, or the selection
// to restore (its end) lies past the first step. The first step ends at the line feed
// after its size, or where that line runs on (a paragraph or a formula on one line), at
// the last one before it; with neither the text goes in whole.
export function headOf(text: string, selectionEnd: number): string | null {
  if (!staged(text)) return null;
  let nl = text.indexOf("\n", HEAD_CHARS);
  if (nl < 0 || nl > LONG_LINE) nl = text.lastIndexOf("\n", HEAD_CHARS);
  if (nl < 0 || selectionEnd > nl) return null;
  return text.slice(0, nl + 1);
}

// A rest with at most this many line feeds (and no carriage return, which typing would
// not keep as it is) is typed in.
export const TYPED_LINES = 16;
// A typed part holds at most this many characters, and at most PART_LINES line feeds.
export const PART_CHARS = 8192;
export const PART_LINES = 4;

// Whether `rest` is typed in.
export function typedRest(rest: string): boolean {
  if (rest.includes("\r")) return false;
  let lines = 0;
  for (let at = rest.indexOf("\n"); at >= 0; at = rest.indexOf("\n", at + 1)) if (++lines > TYPED_LINES) return false;
  return true;
}

// The next part of a rest to type in: never half of a surrogate pair.
export function partOf(rest: string): string {
  let end = Math.min(rest.length, PART_CHARS);
  for (let at = -1, lines = 0; (at = rest.indexOf("\n", at + 1)) >= 0 && at < end; )
    if (++lines === PART_LINES) end = at + 1;
  const c = rest.charCodeAt(end - 1);
  if (end < rest.length && end > 1 && c >= 0xd800 && c <= 0xdbff) end--;
  return rest.slice(0, end);
}

// Whether the editor's text area is between the two steps, and who waits for the end.
export class TextLoad {
  private loading = false;
  private waiting = new Set<() => void>();

  get pending(): boolean {
    return this.loading;
  }

  begin(): void {
    this.loading = true;
  }

  // The whole text is in (or the text area went): the waiting run, in order.
  done(): void {
    this.loading = false;
    const fns = [...this.waiting];
    this.waiting.clear();
    for (const fn of fns) fn();
  }

  // Runs `fn` now, or once the whole text is in; answers a cancel.
  whenDone(fn: () => void): () => void {
    if (!this.loading) {
      fn();
      return () => {};
    }
    const once = () => fn();
    this.waiting.add(once);
    return () => this.waiting.delete(once);
  }
}

export const textLoad = new TextLoad();
