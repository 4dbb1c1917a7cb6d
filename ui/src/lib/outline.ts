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

export function headingTrail(text: string, caretLine: number): string[] {
  const lines = text.split("\n");
  const last = Math.min(caretLine, lines.length - 1);
  let fences = 0;
  for (let i = 0; i <= last; i++) if (lines[i].trim().startsWith("```")) fences++;
  let inside = fences % 2 === 1;
  let minLevel = 7;
  const found: string[] = [];
  for (let i = last; i >= 0; i--) {
    const t = lines[i].trim();
    if (t === "") continue;
    if (t.startsWith("```")) {
      inside = !inside;
      continue;
    }
    if (inside) continue;
    const m = /^(#{1,6})\s+(.+)$/.exec(t);
    if (!m) continue;
    const level = m[1].length;
    if (level < minLevel) {
      const name = stripMarks(m[2]);
      if (name.toLowerCase() !== "welcome to vellora") {
        found.push(name);
        minLevel = level;
      }
    }
    if (minLevel === 1) break;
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
