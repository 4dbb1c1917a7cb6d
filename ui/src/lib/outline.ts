// The document's outline (sidebar) and the heading trail of the caret (status bar).

export type OutlineEntry = { id: string; text: string; level: number; lineIndex: number };

const stripMarks = (s: string) => s.replace(/[[\]*_`]/g, "");

// The outline lists the preview's headings, one to one: its h1 to h3 elements in document
// order, read from the core's HTML. Entry n is the element `previewHeading` finds as n.
const HEADINGS = "h1, h2, h3";

export function previewHeading(root: ParentNode | null | undefined, n: number): Element | undefined {
  return root?.querySelectorAll(HEADINGS)[n];
}

// Where the HTML holds no elements: comments, and elements whose content is text.
const NOT_MARKUP = /<!--[\s\S]*?(?:-->|$)|<(script|style|textarea|title|xmp|template|noscript|noembed|noframes|iframe)\b[\s\S]*?(?:<\/\1\s*>|$)/gi;
const HEADING = /<h([1-3])(?=[\s/>])[^>]*>([\s\S]*?)<\/h\1\s*>/gi;

// The h1 to h3 of `html`, with their text as the preview shows it.
export function htmlHeadings(html: string): { level: number; text: string }[] {
  const out: { level: number; text: string }[] = [];
  if (!/<h[1-3]/i.test(html)) return out;
  const tpl = document.createElement("template");
  for (const m of html.replace(NOT_MARKUP, "").matchAll(HEADING)) {
    let text = m[2];
    // most headings are plain text: only markup and references need the parser
    if (/[<&]/.test(text)) {
      tpl.innerHTML = text;
      text = tpl.content.textContent ?? "";
    }
    out.push({ level: Number(m[1]), text: text.replace(/\s+/g, " ").trim() });
  }
  return out;
}

type SourceHeading = { level: number; line: number; key: string };

// What two texts of one heading share: letters and digits, lower-cased (the source has
// marks, links and shortcodes that the preview shows otherwise).
const keyOf = (s: string) => s.toLowerCase().replace(/[^\p{L}\p{N}]+/gu, "");

// The lines of the text that may start a heading of level 1 to 3, in quotes and list
// items too: "#" lines and setext headings (the first line of the paragraph above the
// "=" or "-" line), outside fences and "$$" formulas.
export function sourceHeadings(markdown: string): SourceHeading[] {
  const out: SourceHeading[] = [];
  const lines = markdown.split("\n");
  let fence: string | null = null;
  let inMath = false;
  let para = -1; // first line of the paragraph going on, or -1
  let lastDollars = -1;
  for (let i = lines.length - 1; i >= 0 && lastDollars < 0; i--) if (lines[i].trim() === "$$") lastDollars = i;
  for (let i = 0; i < lines.length; i++) {
    const raw = lines[i].replace(/\r$/, "");
    if (inMath) {
      if (raw.trim() === "$$") inMath = false;
      continue;
    }
    const quoted = raw.replace(/^(?:[ \t]*>)+/, "");
    if (fence === null && para >= 0 && /^ {0,3}(=+|-+)[ \t]*$/.test(quoted)) {
      out.push({ level: quoted.includes("=") ? 1 : 2, line: para, key: keyOf(lines.slice(para, i).join(" ")) });
      para = -1;
      continue;
    }
    const line = quoted.replace(/^[ \t]*(?:[-*+]|\d{1,9}[.)])(?=[ \t]|$)/, "");
    const t = line.trim();
    if (fence !== null) {
      if (t.startsWith(fence) && /^([`~])\1*$/.test(t)) fence = null;
      continue;
    }
    const open = /^ {0,3}(`{3,}|~{3,})/.exec(line);
    if (open && !(open[1][0] === "`" && line.slice(open.index + open[0].length).includes("`"))) {
      fence = open[1];
      para = -1;
      continue;
    }
    if (t === "$$" && i < lastDollars) {
      inMath = true;
      para = -1;
      continue;
    }
    const atx = /^ {0,3}(#{1,6})(?:[ \t]+(.*))?$/.exec(line.replace(/[ \t]+$/, ""));
    if (atx) {
      if (atx[1].length <= 3) out.push({ level: atx[1].length, line: i, key: keyOf((atx[2] ?? "").replace(/(?:^|[ \t])#+$/, "")) });
      para = -1;
      continue;
    }
    if (t === "") para = -1;
    else if (para < 0) para = i;
  }
  return out;
}

// The outline: the HTML's headings, each with the line the caret goes to. Headings are
// paired with the text's in order, by their letters and digits where the lists differ.
export function buildOutline(html: string, markdown: string): OutlineEntry[] {
  const shown = htmlHeadings(html);
  const source = sourceHeadings(markdown);
  const aligned = shown.length === source.length && shown.every((h, i) => h.level === source[i].level);
  let j = 0;
  let lastLine = 0;
  return shown.map((h, n) => {
    let line: number;
    if (aligned) line = source[n].line;
    else {
      const key = keyOf(h.text);
      let found = -1;
      for (let k = j; k < source.length && k < j + 64 && found < 0; k++) {
        const s = source[k];
        if (s.level === h.level && (s.key === key || (key !== "" && s.key !== "" && (s.key.includes(key) || key.includes(s.key))))) found = k;
      }
      // none: a heading of raw HTML, or one whose words the preview shows otherwise; the
      // caret stays near the last heading found
      if (found >= 0) {
        j = found + 1;
        line = source[found].line;
      } else line = lastLine;
    }
    lastLine = line;
    return { id: "heading-" + n, text: h.text, level: h.level, lineIndex: line };
  });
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
