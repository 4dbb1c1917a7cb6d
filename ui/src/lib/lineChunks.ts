// A document's lines in chunks for the editor's layers. An edit re-cuts only the chunks it
// touches and a chunk keeps its key while only its own lines change, so a key press in a
// long note changes one chunk of the layers' DOM, and a new line shifts no other chunk.
export const CHUNK_LINES = 50;

export type LineChunk = {
  key: number;
  // characters of the document it covers; every chunk but the last ends with a line feed
  length: number;
  lines: number;
  // its lines for the gutter's invisible copy, an empty line as a blank
  shown: string;
};

let nextKey = 1;

function shownLines(body: string): string {
  return body
    .split("\n")
    .map((l) => (l === "" ? " " : l))
    .join("\n");
}

// the last chunk also holds the line after its last line feed (maybe empty)
function countLines(text: string, tail: boolean): number {
  let n = tail ? 1 : 0;
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) n++;
  return n;
}

function makeChunk(text: string, tail: boolean, key = nextKey++): LineChunk {
  const body = tail ? text : text.slice(0, -1);
  return { key, length: text.length, lines: countLines(text, tail), shown: shownLines(body) };
}

// Cuts whole lines (each with its line feed; with `tail`, ending in the document's last
// line) into chunks of `size` lines. Without `tail` an empty text gives no chunk.
function cut(text: string, tail: boolean, size: number): LineChunk[] {
  const out: LineChunk[] = [];
  let pos = 0;
  while (tail || pos < text.length) {
    let end = pos;
    let n = 0;
    while (n < size && end >= 0) {
      const nl = text.indexOf("\n", end);
      end = nl < 0 ? -1 : nl + 1;
      n++;
    }
    // the rest is one chunk (a document's final empty line joins the chunk before it)
    if (end < 0 || end === text.length) {
      out.push(makeChunk(text.slice(pos), tail));
      break;
    }
    out.push(makeChunk(text.slice(pos, end), false));
    pos = end;
  }
  return out;
}

// The chunks of `value`, reusing those of `prev` (the chunks of `old`) that the change
// left alone: the same objects, so a layer keyed and memoised by them keeps their DOM.
export function rechunk(prev: readonly LineChunk[], old: string | null, value: string, size = CHUNK_LINES): LineChunk[] {
  if (old === null || prev.length === 0) return cut(value, true, size);
  if (old === value) return prev as LineChunk[];
  const n = prev.length;
  // the unchanged chunks at the start
  let p = 0;
  let head = 0;
  while (p < n) {
    const c = prev[p];
    const last = p === n - 1;
    if (last && head + c.length !== value.length) break;
    if (!value.startsWith(old.slice(head, head + c.length), head)) break;
    head += c.length;
    p++;
  }
  if (p === n) return prev as LineChunk[];
  // and at the end, starting on a line of their own after the unchanged start
  let q = n;
  let tailAt = value.length;
  let oldEnd = old.length;
  while (q > p) {
    const c = prev[q - 1];
    const at = tailAt - c.length;
    if (at < head) break;
    if (at > 0 && value.charCodeAt(at - 1) !== 10) break;
    if (!value.startsWith(old.slice(oldEnd - c.length, oldEnd), at)) break;
    tailAt = at;
    oldEnd -= c.length;
    q--;
  }
  const tail = q === n;
  const middle = value.slice(head, tailAt);
  let fresh: LineChunk[];
  if (q - p === 1 && (middle !== "" || tail) && countLines(middle, tail) <= 2 * size) {
    // an edit within one chunk keeps that chunk's key
    fresh = [makeChunk(middle, tail, prev[p].key)];
  } else {
    fresh = cut(middle, tail, size);
  }
  return [...prev.slice(0, p), ...fresh, ...prev.slice(q)];
}

// Where each chunk starts: its first line (from 0) and its offset in the document.
export function chunkStarts(chunks: readonly LineChunk[]): { line: number; offset: number }[] {
  const out: { line: number; offset: number }[] = [];
  let line = 0;
  let offset = 0;
  for (const c of chunks) {
    out.push({ line, offset });
    line += c.lines;
    offset += c.length;
  }
  return out;
}
