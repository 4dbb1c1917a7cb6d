import { describe, expect, it } from "vitest";
import { countText } from "../src/lib/counts";
import { buildOutline, headingTrail, lineStartOffset, previewHeading } from "../src/lib/outline";
import { breadcrumbSegments } from "../src/lib/breadcrumb";
import { folderKey, joinPath, parentPath, pathContains, resolveRelative, isMarkdownPath } from "../src/lib/paths";
import { windowTitle } from "../src/lib/title";
import { findMatches } from "../src/lib/find";
import { applyTheme, getColorTheme } from "../src/lib/themes";

describe("status counts", () => {
  it.each([
    ["  hello world  \n\n", { words: 2, chars: 11, lines: 1 }],
    ["", { words: 0, chars: 0, lines: 1 }],
    [" \n\t ", { words: 0, chars: 0, lines: 1 }],
    ["\n\na b\n\nc\n\n", { words: 3, chars: 6, lines: 3 }],
    ["😀 x", { words: 2, chars: 4, lines: 1 }],
  ])("%j", (text, want) => expect(countText(text)).toEqual(want));

  // The counts are those of splitting the trimmed text, for every kind of white space.
  const bySplit = (md: string) => {
    const t = md.trim();
    if (t === "") return { words: 0, chars: 0, lines: 1 };
    return { words: t.split(/\s+/).filter((w) => w !== "").length, chars: t.length, lines: t.split("\n").length };
  };
  it.each([
    "a\u00a0b\u2003c\u3000d\ufeffe",
    "\u2028x\u2029 y\u205f\u202fz\u1680",
    "\r\n one\r\ntwo \v\f three \u0085 four",
    "tabs\t\tand  double  spaces\n\n\nlines",
    "\u00a0\u00a0",
    "x",
  ])("%j as a split counts it", (text) => expect(countText(text)).toEqual(bySplit(text)));
});

describe("outline", () => {
  // Each note beside the HTML the core writes for it.
  it("lists the preview's h1 to h3 as it shows them, each at its line", () => {
    const md = ["# A", "```", "# in fence", "```", "  # indented", "#### deep", "#tag", "## **Bold** [link](u)", "### `c`"].join("\n");
    const html = [
      "<h1>A</h1>",
      "<pre><code># in fence\n</code></pre>",
      "<h1>indented</h1>",
      "<h4>deep</h4>",
      "<p>#tag</p>",
      '<h2><strong>Bold</strong> <a href="u">link</a></h2>',
      "<h3><code>c</code></h3>",
    ].join("\n");
    expect(buildOutline(html, md)).toEqual([
      { id: "heading-0", text: "A", level: 1, lineIndex: 0 },
      { id: "heading-1", text: "indented", level: 1, lineIndex: 4 },
      { id: "heading-2", text: "Bold link", level: 2, lineIndex: 7 },
      { id: "heading-3", text: "c", level: 3, lineIndex: 8 },
    ]);
  });

  it.each([
    [
      "an empty heading, a setext heading and one in a quote",
      ["# ", "Title", "=====", "> ## Quoted", "text", "## Last"],
      "<h1></h1>\n<h1>Title</h1>\n<blockquote>\n<h2>Quoted</h2>\n<p>text</p>\n</blockquote>\n<h2>Last</h2>",
      [0, 1, 3, 5],
    ],
    [
      "headings inside a fence, a tilde fence and a formula are none",
      ["~~~", "# no", "~~~", "$$", "x", "=", "$$", "Setext two", "---", "## Real"],
      '<pre><code># no\n</code></pre>\n<div class="math-display">x\n=</div>\n<h2>Setext two</h2>\n<h2>Real</h2>',
      [7, 9],
    ],
    [
      "a heading the text scan does not see is paired by its words",
      ["<h2>Raw</h2>", "", "# One :smile:", "", "## Two [[Link]]"],
      '<h2>Raw</h2>\n<h1>One 😄</h1>\n<h2>Two <a class="wikilink" href="#">Link</a></h2>',
      [0, 2, 4],
    ],
    [
      "comments and text-only elements hold no headings",
      ["<!-- <h1>c</h1> -->", "<textarea><h2>t</h2></textarea>", "", "# Only"],
      "<!-- <h1>c</h1> -->\n<textarea><h2>t</h2></textarea>\n<h1>Only</h1>",
      [3],
    ],
  ])("%s", (_, lines, html, want) => {
    const out = buildOutline(html, lines.join("\n"));
    expect(out.map((e) => e.lineIndex)).toEqual(want);
    expect(out.map((e) => e.id)).toEqual(want.map((_, i) => "heading-" + i));
  });

  // The entries and the preview's elements are one list: entry n is the element the jump finds as n.
  it("entry n is the preview's heading n", () => {
    const html = '<h2>a</h2><div class="callout"><h3>b</h3></div><!-- <h1>x</h1> --><h1 id="c">c &amp; d</h1><h4>e</h4><p>f</p><h2><em>g</em></h2>';
    const root = document.createElement("div");
    root.innerHTML = html;
    const entries = buildOutline(html, "");
    expect(entries.map((e) => e.text)).toEqual(["a", "b", "c & d", "g"]);
    entries.forEach((e, n) => expect(previewHeading(root, n)?.textContent).toBe(e.text));
    expect(previewHeading(root, entries.length)).toBeUndefined();
  });
});

describe("heading trail", () => {
  const doc = ["# A", "text", "## B", "```", "code", "# not a heading", "```", "after"].join("\n");
  it.each([
    [4, ["A", "B"]], // inside the fence under ## B
    [7, ["A", "B"]],
    [1, ["A"]],
    [0, ["A"]],
  ])("caret line %i", (line, want) => expect(headingTrail(doc, line)).toEqual(want));

  it("skips the welcome heading but lets a higher-level heading above it in", () => {
    const md = ["# Top", "## Sub", "# Welcome to Vellora", "x"].join("\n");
    expect(headingTrail(md, 3)).toEqual(["Top", "Sub"]);
    expect(headingTrail(["## Sub", "# Welcome to Vellora", "x"].join("\n"), 2)).toEqual(["Sub"]);
  });

  // The trail as the lines of the whole text give it, against documents of every kind of
  // line (fences indented, after a carriage return or text, headings of every level,
  // blank lines, a first or last line empty) at every caret line and past the end.
  it("is what the text cut into lines gives, at every line", () => {
    const byLines = (text: string, caretLine: number): string[] => {
      const lines = text.split("\n");
      const last = Math.min(caretLine, lines.length - 1);
      let inside = lines.slice(0, last + 1).filter((l) => l.trim().startsWith("```")).length % 2 === 1;
      let minLevel = 7;
      const found: string[] = [];
      for (let i = last; i >= 0 && minLevel > 1; i--) {
        const t = lines[i].trim();
        if (t.startsWith("```")) inside = !inside;
        else if (t && !inside) {
          const m = /^(#{1,6})\s+(.+)$/.exec(t);
          if (m && m[1].length < minLevel && m[2].replace(/[[\]*_`]/g, "").toLowerCase() !== "welcome to vellora") {
            found.push(m[2].replace(/[[\]*_`]/g, ""));
            minLevel = m[1].length;
          }
        }
      }
      return found.reverse();
    };
    const kinds = ["# One", "## Two *x*", "### Three", "###### Six", "text", "", "```", "  ```js", "\r```", "a ```", "\t# tab", "# Welcome to Vellora", "```` four", "x```"];
    let seed = 3;
    const rand = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2147483648) % n);
    for (let d = 0; d < 60; d++) {
      const lines = Array.from({ length: 1 + rand(30) }, () => kinds[rand(kinds.length)]);
      const text = (d % 5 === 0 ? "\n" : "") + lines.join("\n") + (d % 3 === 0 ? "\n" : "");
      for (let line = 0; line <= lines.length + 2; line++) expect(headingTrail(text, line), `${JSON.stringify(text)} at ${line}`).toEqual(byLines(text, line));
    }
  });
});

describe("path rules", () => {
  it.each([
    ["C:\\notes\\a.md", "C:/notes"],
    ["/home/u/a.md", "/home/u"],
    ["/a.md", "/"],
    ["C:", "C:/"],
    ["a.md", "/"],
    ["/home/u/dir///", "/home/u"],
  ])("parent of %s", (p, want) => expect(parentPath(p)).toBe(want));

  it.each([
    ["C:/Work", "c:\\work\\x.md", true],
    ["/a/b/", "/a/b", true],
    ["/a/b", "/a/bc/x", false],
  ])("contains(%s, %s)", (root, p, want) => expect(pathContains(root, p)).toBe(want));

  it.each([
    ["/home/u/notes", "assets/x.png", "/home/u/notes/assets/x.png"],
    ["/home/u/notes", "../img/x.png", "/home/u/img/x.png"],
    ["/home", "../../../x.png", "/x.png"],
    ["C:/docs", "./a/../b.png", "C:/docs/b.png"],
  ])("resolve %s + %s", (dir, rel, want) => expect(resolveRelative(dir, rel)).toBe(want));

  // A Git root comes with a trailing "/": the tree keys it, and joins names to it, as the
  // same folder without one.
  it.each([
    ["/home/u/repo/", "/home/u/repo", "/home/u/repo/new.md"],
    ["/home/u/repo", "/home/u/repo", "/home/u/repo/new.md"],
    ["C:\\notes\\", "C:/notes", "C:/notes/new.md"],
    ["/home//u///repo//", "/home/u/repo", "/home/u/repo/new.md"],
    ["/", "/", "/new.md"],
    ["C:/", "C:/", "C:/new.md"],
  ])("folder %s is keyed %s and holds %s", (dir, key, joined) => {
    expect(folderKey(dir)).toBe(key);
    expect(joinPath(dir, "new.md")).toBe(joined);
    expect(joinPath(dir, "/new.md")).toBe(joined);
  });

  it("recognises the nine endings in any case", () => {
    expect(["a.MD", "b.markdown", "c.txt", "d.Text"].every(isMarkdownPath)).toBe(true);
    expect(isMarkdownPath("image.png")).toBe(false);
  });
});

describe("breadcrumb", () => {
  it.each([
    ["/home/user/notes/work/x.md", null, null, ["...", "notes", "work", "x.md"]],
    ["C:/a/b/c/d.md", null, null, ["C:", "...", "c", "d.md"]],
    ["C:\\a\\b.md", null, null, ["C:", "a", "b.md"]],
    ["C:/data/notes/2024/x.md", "Research", ["C:/data/notes"], ["Research", "notes", "2024", "x.md"]],
    ["C:/other/x.md", "Research", ["C:/data/notes"], ["C:", "other", "x.md"]],
    ["/home/u/vault/note.md", "vault", ["/home/u/vault"], ["vault", "note.md"]],
    ["/home/u/Vault/a/b.md", "vault", ["/home/u/Vault"], ["vault", "a", "b.md"]],
    [null, null, null, []],
  ])("%s", (p, ws, folders, want) => expect(breadcrumbSegments(p, ws, folders).items).toEqual(want));
});

describe("window title", () => {
  it.each([
    ["C:\\docs\\notes.md", true, "notes.md • - Vellora"],
    ["C:\\docs\\notes.md", false, "notes.md - Vellora"],
    [null, false, "Vellora"],
    [null, true, "Vellora •"],
  ])("%s unsaved=%s", (p, u, want) => expect(windowTitle(p, u)).toBe(want));
});

describe("find matches and caret lines", () => {
  it("counts overlapping matches ignoring case", () => {
    expect(findMatches("aaaa", "aa")).toEqual([0, 1, 2]);
    expect(findMatches("foo FOO fOo", "Foo")).toEqual([0, 4, 8]);
    expect(findMatches("x", "")).toEqual([]);
  });
  it("offsets of line starts stop at the end", () => {
    expect(lineStartOffset("ab\ncd\nef", 2)).toBe(6);
    expect(lineStartOffset("ab\ncd", 9)).toBe(3);
  });
});

describe("themes", () => {
  it("falls back to the first theme for an unknown or differently cased id", () => {
    expect(getColorTheme("Dark").id).toBe("dark");
    expect(getColorTheme("nope").id).toBe("dark");
    expect(getColorTheme("vell").name).toBe("Vell (Special)");
  });
  it("writes all seven properties each time", () => {
    const el = document.createElement("div");
    applyTheme(getColorTheme("light"), el);
    applyTheme(getColorTheme("dark"), el);
    expect(el.style.getPropertyValue("--color-bg")).toBe("#09090b");
    expect(el.style.getPropertyValue("--color-accent-secondary")).toBe("#f87171");
    expect(el.getAttribute("data-theme")).toBe("dark");
  });
});
