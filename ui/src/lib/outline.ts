// The document's outline (sidebar) and the heading trail of the caret (status bar).

export type OutlineEntry = { id: string; text: string; level: number; lineIndex: number };

const stripMarks = (s: string) => s.replace(/[[\]*_`]/g, "");

export function buildOutline(markdown: string): OutlineEntry[] {
  const out: OutlineEntry[] = [];
  let inFence = false;
  const lines = markdown.split("\n");
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (line.trim().startsWith("```")) {
      inFence = !inFence;
      continue;
    }
    if (inFence) continue;
    const m = /^(#{1,3})\s+(.+)$/.exec(line);
    if (m) out.push({ id: "heading-" + out.length, text: stripMarks(m[2]), level: m[1].length, lineIndex: i });
  }
  return out;
}

// The headings above the caret's line, outermost first. Run 150 ms after every key: the
// lines are found from the caret's back to the start, and the fences before it by their
// backticks, without cutting the whole text into lines.
export function headingTrail(text: string, caretLine: number): string[] {
  if (caretLine < 0) return [];
  let start = 0;
  for (let i = 0; i < caretLine; i++) {
    const nl = text.indexOf("\n", start);
    if (nl < 0) break;
    start = nl + 1;
  }
  let end = text.indexOf("\n", start);
  if (end < 0) end = text.length;
  // fence lines up to the caret's: the first backticks of a line, blanks only before them
  let fences = 0;
  for (let at = text.indexOf("```"); at >= 0 && at < end; ) {
    const from = at === 0 ? 0 : text.lastIndexOf("\n", at - 1) + 1;
    if (/^\s*$/.test(text.slice(from, at))) fences++;
    const nl = text.indexOf("\n", at);
    if (nl < 0) break;
    at = text.indexOf("```", nl + 1);
  }
  let inside = fences % 2 === 1;
  let minLevel = 7;
  const found: string[] = [];
  for (;;) {
    const t = text.slice(start, end).trim();
    if (t.startsWith("```")) inside = !inside;
    else if (t !== "" && !inside) {
      const m = /^(#{1,6})\s+(.+)$/.exec(t);
      const level = m ? m[1].length : 7;
      if (m && level < minLevel) {
        const name = stripMarks(m[2]);
        if (name.toLowerCase() !== "welcome to vellora") {
          found.push(name);
          minLevel = level;
        }
      }
    }
    if (minLevel === 1 || start === 0) break;
    end = start - 1;
    start = end === 0 ? 0 : text.lastIndexOf("\n", end - 1) + 1;
  }
  return found.reverse();
}

// Character offset of the start of a 0-based line; lines past the end are not counted.
export function lineStartOffset(text: string, line: number): number {
  let offset = 0;
  let pos = 0;
  for (let i = 0; i < line; i++) {
    const nl = text.indexOf("\n", pos);
    if (nl < 0) break;
    offset = nl + 1;
    pos = nl + 1;
  }
  return offset;
}

export function lineOfOffset(text: string, offset: number): number {
  let n = 0;
  let i = text.indexOf("\n");
  while (i >= 0 && i < offset) {
    n++;
    i = text.indexOf("\n", i + 1);
  }
  return n;
}
