// The editor's own undo history: whole-text snapshots, at most 100, with typing
// grouped into snapshots by pauses, blanks, line feeds and large changes.
//
// Only the latest snapshot is kept whole; each older one is kept as the change that
// turns the snapshot after it back into it. A long note typed in key by key snapshots
// on almost every key, and a hundred whole copies of a megabyte's note would be held
// (and walked by the collector) for that.
import { commonPrefix, commonSuffix } from "./htmlPieces";

export const UNDO_LIMIT = 100;
export const TYPING_PAUSE_MS = 1500;

// Replacing `del` characters at `at` of the newer text by `ins` gives the older one.
type Patch = { at: number; del: number; ins: string };

// `s` in a string of its own: a slice may share (and so keep alive) the whole text it
// was cut from.
const own = (s: string): string => (s.length === 0 ? "" : (" " + s).slice(1));

function patchBack(newer: string, older: string): Patch {
  const head = commonPrefix(newer, older);
  const tail = commonSuffix(newer, older, Math.min(newer.length, older.length) - head);
  return { at: head, del: newer.length - head - tail, ins: own(older.slice(head, older.length - tail)) };
}

const applyPatch = (text: string, p: Patch): string => text.slice(0, p.at) + p.ins + text.slice(p.at + p.del);

export class UndoHistory {
  // the latest snapshot, and the older ones as changes back from it (oldest first)
  private latest: string;
  private older: Patch[] = [];
  redoList: string[] = [];
  lastTyping: number;

  constructor(text: string, now: number) {
    this.latest = text;
    this.lastTyping = now;
  }

  // The snapshots, oldest first, each made whole (for inspection; undo needs only one).
  get undoList(): string[] {
    const out = [this.latest];
    for (let i = this.older.length - 1; i >= 0; i--) out.push(applyPatch(out[out.length - 1], this.older[i]));
    return out.reverse();
  }

  reset(text: string): void {
    this.latest = text;
    this.older = [];
    this.redoList = [];
  }

  get last(): string {
    return this.latest;
  }

  push(text: string, keepRedo = false): void {
    if (text === this.latest) return;
    this.older.push(patchBack(text, this.latest));
    this.latest = text;
    if (this.older.length >= UNDO_LIMIT) this.older.shift();
    if (!keepRedo) this.redoList = [];
  }

  // After a change typed into the text area.
  typed(text: string, now: number): void {
    const last = this.latest;
    const end = text[text.length - 1];
    if (
      now - this.lastTyping > TYPING_PAUSE_MS ||
      end === " " ||
      end === "\n" ||
      Math.abs(text.length - last.length) > 10
    ) {
      this.push(text);
      this.lastTyping = now;
    }
  }

  // The text to show after undo, or null when nothing changes.
  undo(current: string): string | null {
    if (current !== this.latest) {
      this.redoList.push(current);
      return this.latest;
    }
    const p = this.older.pop();
    if (!p) return null;
    this.redoList.push(this.latest);
    this.latest = applyPatch(this.latest, p);
    return this.latest;
  }

  redo(): string | null {
    const text = this.redoList.pop();
    if (text === undefined) return null;
    this.push(text, true);
    return text;
  }
}
