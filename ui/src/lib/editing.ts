// Text edits of the editor's keys: Tab and Shift+Tab over lines, the four formatting keys.

export type Edit = { text: string; start: number; end: number };

const INDENT = "    ";

type Line = { start: number; text: string };

function lineSpans(text: string): Line[] {
  const out: Line[] = [];
  let start = 0;
  for (const t of text.split("\n")) {
    out.push({ start, text: t });
    start += t.length + 1;
  }
  return out;
}

// null when the key changes nothing.
export function indentEdit(text: string, s: number, e: number, outdent: boolean): Edit | null {
  const lines = lineSpans(text);
  const touched = lines.filter((l) => {
    const a = l.start;
    const b = l.start + l.text.length;
    return (s >= a && s <= b) || (e >= a && e <= b) || (a >= s && b <= e);
  });
  if (touched.length > 1) {
    let delta = 0;
    const changed = new Set(touched);
    const parts = lines.map((l) => {
      if (!changed.has(l)) return l.text;
      if (!outdent) {
        delta += INDENT.length;
        return INDENT + l.text;
      }
      if (l.text.startsWith(INDENT)) {
        delta -= INDENT.length;
        return l.text.slice(INDENT.length);
      }
      if (l.text.startsWith("\t")) {
        delta -= 1;
        return l.text.slice(1);
      }
      return l.text;
    });
    if (delta === 0) return null;
    return { text: parts.join("\n"), start: s, end: e + delta };
  }
  const line = touched[0] ?? lines[lines.length - 1];
  if (outdent) {
    if (!text.slice(line.start, e).startsWith(INDENT)) return null;
    return {
      text: text.slice(0, line.start) + text.slice(line.start + INDENT.length),
      start: Math.max(line.start, s - INDENT.length),
      end: Math.max(line.start, e - INDENT.length),
    };
  }
  const caret = s + INDENT.length;
  return { text: text.slice(0, s) + INDENT + text.slice(e), start: caret, end: caret };
}

// The formatting keys, held with the primary modifier: bold, italic, inline code, link.
export const FORMAT_KEYS = ["b", "i", "e", "k"] as const;
export type FormatKey = (typeof FORMAT_KEYS)[number];

export function formatEdit(text: string, s: number, e: number, key: FormatKey): Edit {
  const sel = text.slice(s, e);
  let inserted: string;
  let start: number;
  let end: number;
  if (key === "k") {
    inserted = "[" + sel + "](url)";
    if (sel === "") start = end = s + 1;
    else {
      start = s + sel.length + 3;
      end = s + sel.length + 6;
    }
  } else {
    const mark = key === "b" ? "**" : key === "i" ? "*" : "`";
    inserted = mark + sel + mark;
    start = end = sel === "" ? s + mark.length : s + inserted.length;
  }
  return { text: text.slice(0, s) + inserted + text.slice(e), start, end };
}
