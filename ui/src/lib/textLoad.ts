// A long note goes into the text area in two steps: its first screens at once, so they
// are drawn within a frame of the open, then the whole text in the task after that frame
// (the text area lays out all of its text in one go whenever its value is set: about a
// second for a megabyte). What needs the whole text in the text area (the caret and
// scroll an open asks for, the preview's first render, which would otherwise hold the
// text area's layout back) waits for it through `textLoad`.

// Texts from this long go in in two steps.
export const STAGED_FROM = 131072;
// The first step holds at least this much (up to a line's end): screens of text at
// any width the pane can have.
export const HEAD_CHARS = 16384;

// The first step of `text`, or null when it goes in whole: it is short, or the selection
// to restore (its end) lies past the first step. The first step ends at the line feed
// after its size, or where that line runs on (a paragraph or a formula on one line), at
// the last one before it; with neither the text goes in whole.
export function headOf(text: string, selectionEnd: number): string | null {
  if (text.length < STAGED_FROM) return null;
  let nl = text.indexOf("\n", HEAD_CHARS);
  if (nl < 0 || nl > 2 * HEAD_CHARS) nl = text.lastIndexOf("\n", HEAD_CHARS);
  if (nl < 0 || selectionEnd > nl) return null;
  return text.slice(0, nl + 1);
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
