// The core's HTML cut into top-level pieces that are parsed one at a time and give exactly
// the nodes a single parse of the whole text gives, so a long note is parsed in slices and
// an edit parses only the pieces it touched.
//
// A cut is proposed where a line starts with markup outside any open element (the writer
// ends every block with a line feed). It is kept only when the parser, started clean before
// the piece, ends clean after it: two probes written after the piece must come out as the
// last two top-level nodes. They do not inside an open element, an attribute, a comment,
// raw text, a table or foreign content, nor with formatting still to reopen (the first
// probe would be wrapped in it) or a form pointer still set (the form probe is dropped).
// The piece before always ends in a line feed, so the piece is parsed after one: text at
// its start (its first tags dropped, or text a table moves out in front of itself) joins
// that line feed, and then the two pieces must be parsed as one.

const PROBE = "vellora-probe";
const TAIL = `<${PROBE}></${PROBE}><form></form>`;
const LEAD = `<${PROBE}></${PROBE}>\n`;

const VOID = new Set([
  "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "input", "keygen", "link", "meta",
  "param", "source", "track", "wbr",
]);
// Their text runs to their end tag.
const RAW = new Set(["script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"]);
// A template's content starts in its own insertion mode, which treats these (and end tags)
// differently from the body's: cuts are made only after a first start tag that leaves it.
const TEMPLATE_MODE = new Set([
  "caption", "colgroup", "col", "tbody", "tfoot", "thead", "tr", "td", "th", "template", "base", "basefont", "bgsound",
  "link", "meta", "noframes", "script", "style", "title",
]);

const isLetter = (c: number) => (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
const endsName = (c: number) => c === 32 || c === 9 || c === 10 || c === 12 || c === 13 || c === 47 || c === 62 || Number.isNaN(c);

function tagName(html: string, from: number): [string, number] {
  let j = from;
  while (j < html.length && !endsName(html.charCodeAt(j))) j++;
  return [html.slice(from, j).toLowerCase(), j];
}

// Whether the document's first token leaves the template's own insertion mode.
export function cutsAllowed(html: string): boolean {
  if (html.charCodeAt(0) !== 60 || !isLetter(html.charCodeAt(1))) return false;
  return !TEMPLATE_MODE.has(tagName(html, 1)[0]);
}

// The next proposed cut after `from` (a cut itself, or 0), or the end of the text.
export function nextCut(html: string, from: number): number {
  const n = html.length;
  let depth = 0;
  let i = from;
  for (;;) {
    const lt = html.indexOf("<", i);
    if (lt < 0) return n;
    const c = html.charCodeAt(lt + 1);
    if (lt > from && depth === 0 && html.charCodeAt(lt - 1) === 10 && (isLetter(c) || c === 47 || c === 33)) return lt;
    if (c === 33) {
      const comment = html.startsWith("<!--", lt);
      const e = comment ? html.indexOf("-->", lt + 4) : html.indexOf(">", lt);
      if (e < 0) return n;
      i = e + (comment ? 3 : 1);
      continue;
    }
    const close = c === 47;
    const start = close ? lt + 2 : lt + 1;
    if (!isLetter(html.charCodeAt(start))) {
      i = lt + 1;
      continue;
    }
    const [name, j] = tagName(html, start);
    const gt = html.indexOf(">", j);
    if (gt < 0) return n;
    i = gt + 1;
    if (close) {
      if (depth > 0 && !VOID.has(name)) depth--;
    } else if (name === "plaintext") {
      return n;
    } else if (RAW.has(name)) {
      const end = new RegExp("</" + name, "ig");
      end.lastIndex = i;
      const m = end.exec(html);
      const g = m ? html.indexOf(">", m.index) : -1;
      if (g < 0) return n;
      i = g + 1;
    } else if (!VOID.has(name) && html.charCodeAt(gt - 1) !== 47) {
      depth++;
    }
  }
}

// Parses `text`, which follows a clean cut (or starts the document), into the inert
// template document: its top-level nodes, and whether the parser ends clean after it.
// The document's last piece is parsed without the probes, which would change how markup
// cut short by the end is read.
export function parsePiece(text: string, first: boolean, last: boolean): { nodes: Node[]; clean: boolean; textFirst: boolean } {
  const template = document.createElement("template");
  template.innerHTML = (first ? "" : LEAD) + text + (last ? "" : TAIL);
  const content = template.content;
  let textFirst = false;
  if (!first) {
    content.firstChild?.remove();
    const feed = content.firstChild as Text;
    textFirst = feed.data !== "\n";
    feed.remove();
  }
  const form = content.lastChild;
  const probe = form?.previousSibling;
  const clean = !last && isEmpty(form, "form") && isEmpty(probe, PROBE);
  if (clean) {
    form!.remove();
    probe!.remove();
  }
  return { nodes: Array.from(content.childNodes), clean, textFirst };
}

function isEmpty(n: Node | null | undefined, name: string): boolean {
  return !!n && n.nodeType === Node.ELEMENT_NODE && (n as Element).localName === name && !n.firstChild && !(n as Element).attributes.length;
}

export function commonPrefix(a: string, b: string): number {
  const n = Math.min(a.length, b.length);
  let i = 0;
  // Whole stretches first: comparing slices is native, a character loop is not.
  for (let step = 4096; step >= 1; step >>= 2) while (i + step <= n && a.startsWith(b.slice(i, i + step), i)) i += step;
  while (i < n && a.charCodeAt(i) === b.charCodeAt(i)) i++;
  return i;
}

// The common end of `a` and `b`, at most `max` characters.
export function commonSuffix(a: string, b: string, max: number): number {
  let k = 0;
  for (let step = 4096; step >= 1; step >>= 2)
    while (k + step <= max && a.endsWith(b.slice(b.length - k - step, b.length - k), a.length - k)) k += step;
  while (k < max && a.charCodeAt(a.length - 1 - k) === b.charCodeAt(b.length - 1 - k)) k++;
  return k;
}
