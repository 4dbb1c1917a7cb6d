// Document CSS that loads nothing from outside: a style sheet must not be able to report
// what it matched (a remote background per matching rule) or fetch a file through the
// image route. The text is read with the CSS tokenizer's own rules (escapes, comments,
// strings, url tokens), so a spelling the browser reads as a URL is read as one here too.

type Token =
  | { kind: "url"; raw: string; value: string }
  | { kind: "string"; raw: string; value: string }
  | { kind: "atkeyword"; raw: string; value: string }
  | { kind: "function"; raw: string; value: string }
  | { kind: "ident"; raw: string; value: string }
  | { kind: "boundary"; raw: "{" | "}" | ";" }
  | { kind: "other"; raw: string };

const isHex = (c: string) => /^[0-9a-fA-F]$/.test(c);
const isDigit = (c: string) => c >= "0" && c <= "9" && c.length === 1;
const isNewline = (c: string) => c === "\n";
const isSpace = (c: string) => c === " " || c === "\t" || c === "\n";
const isNameStart = (c: string) => /^[A-Za-z_]$/.test(c) || (c !== "" && c.charCodeAt(0) >= 0x80);
const isName = (c: string) => isNameStart(c) || /^[0-9-]$/.test(c);

function tokenize(input: string): Token[] {
  const s = input.replace(/\r\n?|\f/g, "\n").replace(/\0/g, "\uFFFD");
  const tokens: Token[] = [];
  let i = 0;
  const at = (k = 0) => s[i + k] ?? "";
  const validEscape = (k = 0) => at(k) === "\\" && !isNewline(at(k + 1)) && at(k + 1) !== "";
  const startsNumber = () =>
    isDigit(at()) ||
    (at() === "." && isDigit(at(1))) ||
    ((at() === "+" || at() === "-") && (isDigit(at(1)) || (at(1) === "." && isDigit(at(2)))));
  const startsIdent = (k = 0) =>
    at(k) === "-" ? isNameStart(at(k + 1)) || at(k + 1) === "-" || validEscape(k + 1) : isNameStart(at(k)) || validEscape(k);

  // After the backslash.
  const escape = (): string => {
    if (isHex(at())) {
      let hex = "";
      while (hex.length < 6 && isHex(at())) hex += s[i++];
      if (isSpace(at())) i++;
      const cp = parseInt(hex, 16);
      return cp === 0 || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) ? "\uFFFD" : String.fromCodePoint(cp);
    }
    if (i >= s.length) return "\uFFFD";
    const c = String.fromCodePoint(s.codePointAt(i)!);
    i += c.length;
    return c;
  };
  const name = (): string => {
    let out = "";
    for (;;) {
      if (isName(at())) out += s[i++];
      else if (validEscape()) {
        i++;
        out += escape();
      } else return out;
    }
  };

  while (i < s.length) {
    const start = i;
    const c = s[i];
    if (c === "/" && at(1) === "*") {
      const end = s.indexOf("*/", i + 2);
      i = end < 0 ? s.length : end + 2;
      // A comment separates tokens: "u/**/rl(" is not "url(".
      tokens.push({ kind: "other", raw: " " });
    } else if (c === '"' || c === "'") {
      i++;
      let value = "";
      for (;;) {
        const d = at();
        if (d === "" || d === c) {
          if (d === c) i++;
          break;
        }
        if (isNewline(d)) break; // a bad string: ends before the line feed
        if (d === "\\") {
          i++;
          if (at() === "") break;
          if (isNewline(at())) i++;
          else value += escape();
        } else {
          value += d;
          i++;
        }
      }
      tokens.push({ kind: "string", raw: s.slice(start, i), value });
    } else if (c === "@" && startsIdent(1)) {
      i++;
      const value = name().toLowerCase();
      tokens.push({ kind: "atkeyword", raw: s.slice(start, i), value });
    } else if (c === "{" || c === "}" || c === ";") {
      i++;
      tokens.push({ kind: "boundary", raw: c });
    } else if (startsNumber()) {
      // A number and its unit ("1url(" is a dimension, then a parenthesis).
      if (c === "+" || c === "-") i++;
      while (isDigit(at())) i++;
      if (at() === "." && isDigit(at(1))) for (i++; isDigit(at()); ) i++;
      if ((at() === "e" || at() === "E") && (isDigit(at(1)) || ((at(1) === "+" || at(1) === "-") && isDigit(at(2)))))
        for (i += 2; isDigit(at()); ) i++;
      if (startsIdent()) name();
      else if (at() === "%") i++;
      tokens.push({ kind: "other", raw: s.slice(start, i) });
    } else if (startsIdent()) {
      const id = name();
      if (at() !== "(") {
        tokens.push({ kind: "ident", raw: s.slice(start, i), value: id.toLowerCase() });
        continue;
      }
      i++;
      if (id.toLowerCase() !== "url") {
        tokens.push({ kind: "function", raw: s.slice(start, i), value: id.toLowerCase() });
        continue;
      }
      let j = i;
      while (isSpace(s[j] ?? "")) j++;
      if (s[j] === '"' || s[j] === "'") {
        tokens.push({ kind: "function", raw: s.slice(start, i), value: "url" });
        continue;
      }
      i = j;
      let value = "";
      for (;;) {
        const d = at();
        if (d === "" || d === ")") {
          if (d === ")") i++;
          break;
        }
        if (isSpace(d)) {
          i++;
          continue;
        }
        if (d === "\\" && validEscape()) {
          i++;
          value += escape();
        } else {
          value += d;
          i++;
        }
      }
      tokens.push({ kind: "url", raw: s.slice(start, i), value });
    } else if (c === "\\") {
      // A lone backslash before a line feed: a delimiter of its own.
      i++;
      tokens.push({ kind: "other", raw: c });
    } else {
      i += String.fromCodePoint(s.codePointAt(i)!).length;
      tokens.push({ kind: "other", raw: s.slice(start, i) });
    }
  }
  return tokens;
}

// What a document's CSS may not load: remote addresses and the image route. Leading
// blanks and tabs or line feeds inside count as the URL parser counts them.
const REFUSED_SCHEMES = new Set(["http", "https", "vellora-image"]);
export function cssUrlRefused(url: string): boolean {
  const u = url.replace(/[\t\n\r]/g, "").replace(/^[\u0000-\u0020]+/, "");
  const m = /^([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(u);
  return !!m && REFUSED_SCHEMES.has(m[1].toLowerCase());
}

// Functions that take a plain string as an image address.
const takesStringUrl = (t: Token) => t.kind === "function" && /image|^src$|^url$/.test(t.value);

// A declaration (or statement) that would load from outside: a refused url(), or a
// refused string where strings are addresses: inside an image function, in a custom
// property (var() carries it into one) or in @import.
function loadsOutside(segment: Token[]): boolean {
  if (segment.some((t) => t.kind === "url" && cssUrlRefused(t.value))) return true;
  const first = segment.find((t) => t.raw.trim() !== "");
  const stringsAreUrls =
    (first?.kind === "ident" && first.value.startsWith("--")) ||
    (first?.kind === "atkeyword" && first.value === "import") ||
    segment.some(takesStringUrl);
  return stringsAreUrls && segment.some((t) => t.kind === "string" && cssUrlRefused(t.value));
}

// True when CSS text (a sheet or a declaration list) names something outside.
export function cssLoadsOutside(css: string): boolean {
  return cleanCss(css) !== css;
}

// The CSS with every declaration that would load from outside, and every @import,
// removed; everything else stays as written, comments aside.
export function cleanCss(css: string): string {
  let out = "";
  let segment: Token[] = [];
  let skipDepth = 0; // inside a block whose prelude was dropped
  let changed = false;
  const flush = (boundary: Token | null) => {
    const opensBlock = boundary?.raw === "{";
    const first = segment.find((t) => t.raw.trim() !== "");
    const isImport = first?.kind === "atkeyword" && first.value === "import";
    // A custom property may hold a block ("--x: {...}"): its prelude is a declaration.
    const customProperty = first?.kind === "ident" && first.value.startsWith("--");
    const bad = isImport || ((!opensBlock || customProperty) && loadsOutside(segment));
    const text = segment.map((t) => t.raw).join("");
    segment = [];
    if (skipDepth > 0) {
      if (opensBlock) skipDepth++;
      else if (boundary?.raw === "}") skipDepth--;
      return;
    }
    if (bad) changed = true;
    if (bad && opensBlock) {
      skipDepth = 1;
      return;
    }
    if (!bad) out += text;
    if (boundary) out += boundary.raw;
  };
  for (const t of tokenize(css)) {
    if (t.kind === "boundary") flush(t);
    else segment.push(t);
  }
  flush(null);
  return changed ? out : css;
}

const STYLE_RULE = 1;
const MEDIA_RULE = 4;
const KEYFRAMES_RULE = 7;

// The first index from `from` on where `stop` holds for a character outside brackets,
// parentheses, strings and escapes; the text's length when there is none.
function topLevelIndex(text: string, from: number, stop: (c: string) => boolean): number {
  let depth = 0;
  let quote = "";
  for (let i = from; i < text.length; i++) {
    const c = text[i];
    if (c === "\\") i++;
    else if (quote) quote = c === quote ? "" : quote;
    else if (c === '"' || c === "'") quote = c;
    else if (c === "(" || c === "[") depth++;
    else if (c === ")" || c === "]") depth--;
    else if (depth === 0 && stop(c)) return i;
  }
  return text.length;
}

// The selectors of a list, split at its top-level commas.
function selectorList(text: string): string[] {
  const out: string[] = [];
  for (let start = 0; start <= text.length; ) {
    const end = topLevelIndex(text, start, (c) => c === ",");
    out.push(text.slice(start, end).trim());
    start = end + 1;
  }
  return out;
}

// Whether `selector` (as the browser writes it) matches only the element with id `id` or
// elements inside it: it starts with that id, and the first combinator after it goes down.
function selectorWithin(selector: string, id: string): boolean {
  const head = "#" + id;
  if (!selector.startsWith(head)) return false;
  if (/^[\w\-\\\u0080-\uffff]/.test(selector.slice(head.length, head.length + 1))) return false; // a longer id
  // The end of the id's compound selector; then down (a space, ">") or nothing, never to
  // the element's siblings ("+", "~").
  const end = topLevelIndex(selector, head.length, (c) => /[\s>+~|]/.test(c));
  const next = selector.slice(end).trimStart()[0];
  return next !== "+" && next !== "~" && next !== "|";
}

function rulesWithin(rules: CSSRuleList, id: string): string[] {
  const out: string[] = [];
  for (const rule of Array.from(rules)) {
    if (rule.type === STYLE_RULE) {
      const r = rule as CSSStyleRule;
      // Nested rules can point anywhere from their parent ("& ~ p"): none are kept.
      if ((r.cssRules?.length ?? 0) === 0 && selectorList(r.selectorText).every((s) => selectorWithin(s, id))) out.push(r.cssText);
    } else if (rule.type === MEDIA_RULE) {
      const r = rule as CSSMediaRule;
      const inner = rulesWithin(r.cssRules, id);
      if (inner.length > 0) out.push(`@media ${r.conditionText} {\n${inner.join("\n")}\n}`);
    } else if (rule.type === KEYFRAMES_RULE) {
      // Named steps: they apply only where an animation names them.
      out.push(rule.cssText);
    }
  }
  return out;
}

// The rules of style sheet text that apply only inside the element whose id is `id`, as
// the browser's own parser reads them, so that no brace hidden in a comment, a string or
// an escape can end the element's scope early. Style rules whose every selector starts at
// that element and goes down from it stay (inside @media too), and @keyframes; all else
// goes (@import, @font-face, rules for anything around the element).
export function cssWithin(css: string, id: string): string {
  const sheet = new CSSStyleSheet();
  sheet.replaceSync(css);
  return rulesWithin(sheet.cssRules, id).join("\n");
}
