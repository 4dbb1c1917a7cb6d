// The editor's own undo history: whole-text snapshots, at most 100, with typing
// grouped into snapshots by pauses, blanks, line feeds and large changes.

export const UNDO_LIMIT = 100;
export const TYPING_PAUSE_MS = 1500;

export class UndoHistory {
  undoList: string[];
  redoList: string[] = [];
  lastTyping: number;

  constructor(text: string, now: number) {
    this.undoList = [text];
    this.lastTyping = now;
  }

  reset(text: string): void {
    this.undoList = [text];
    this.redoList = [];
  }

  get last(): string | undefined {
    return this.undoList[this.undoList.length - 1];
  }

  push(text: string, keepRedo = false): void {
    if (text === this.last) return;
    this.undoList.push(text);
    if (this.undoList.length > UNDO_LIMIT) this.undoList.shift();
    if (!keepRedo) this.redoList = [];
  }

  // After a change typed into the text area.
  typed(text: string, now: number): void {
    const last = this.last;
    const end = text[text.length - 1];
    if (
      now - this.lastTyping > TYPING_PAUSE_MS ||
      end === " " ||
      end === "\n" ||
      Math.abs(text.length - (last?.length ?? 0)) > 10
    ) {
      this.push(text);
      this.lastTyping = now;
    }
  }

  // The text to show after undo, or null when nothing changes.
  undo(current: string): string | null {
    const last = this.last;
    if (last !== undefined && current !== last) {
      this.redoList.push(current);
      return last;
    }
    if (this.undoList.length > 1) {
      this.redoList.push(this.undoList.pop()!);
      return this.last!;
    }
    return null;
  }

  redo(): string | null {
    const text = this.redoList.pop();
    if (text === undefined) return null;
    this.push(text, true);
    return text;
  }
}
