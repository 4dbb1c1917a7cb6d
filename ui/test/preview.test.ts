import { describe, expect, it } from "vitest";
import { linkAction } from "../src/lib/links";
import { cleanHtml, rewriteImageSources } from "../src/lib/sanitize";
import { splitMath, typesetMath } from "../src/lib/math";

const html = (f: DocumentFragment) => {
  const d = document.createElement("div");
  d.appendChild(document.importNode(f, true));
  return d;
};

describe("cleaning document HTML", () => {
  it("keeps the markup the renderer produces", () => {
    const src = [
      '<p><a href="#" class="wikilink" data-path="My Note">My Note</a></p>',
      '<div class="md-container md-container-note"><p>x</p></div>',
      '<sup class="footnote-reference"><a href="#fn-1">1</a></sup>',
      '<div class="footnote-definition" id="fn-1"><sup class="footnote-definition-label">1</sup></div>',
      '<ul><li><input type="checkbox" checked="" disabled="" /> done</li></ul>',
      '<table><tr><td style="text-align: center">c</td></tr></table>',
      '<abbr title="HyperText">HTML</abbr><mark>m</mark><ins>i</ins><sub>s</sub><sup>p</sup><del>d</del>',
      "<dl><dt>t</dt><dd>d</dd></dl><details><summary>s</summary>body</details>",
      '<span style="color: red">red</span>',
      '<pre><code class="language-mermaid">graph TD; A--&gt;B</code></pre>',
      '<a href="https://example.com" target="_blank">ext</a>',
    ].join("");
    const out = html(cleanHtml(src));
    expect(out.querySelector("a.wikilink")?.getAttribute("data-path")).toBe("My Note");
    expect(out.querySelector(".md-container.md-container-note")).not.toBeNull();
    expect(out.querySelector("#fn-1.footnote-definition")).not.toBeNull();
    expect(out.querySelector('a[href="#fn-1"]')).not.toBeNull();
    expect(out.querySelector("input[type=checkbox][checked][disabled]")).not.toBeNull();
    expect(out.querySelector("td")?.getAttribute("style")).toContain("center");
    for (const tag of ["abbr[title]", "mark", "ins", "sub", "sup", "del", "dl", "dt", "dd", "details", "summary"])
      expect(out.querySelector(tag), tag).not.toBeNull();
    expect(out.querySelector('span[style*="red"]')).not.toBeNull();
    expect(out.querySelector("pre code.language-mermaid")).not.toBeNull();
    expect(out.querySelector("a[target=_blank]")?.getAttribute("href")).toBe("https://example.com");
  });

  const hostile: [string, string][] = [
    ["event handler on an image", '<img src="x.png" onerror="window.__pwned=1">'],
    ["script element", "<script>window.__pwned=1</script>"],
    ["tab inside javascript:", '<a href="java&#9;script:window.__pwned=1">x</a>'],
    ["upper-case and blanks", '<a href="  JaVaScRiPt:window.__pwned=1">x</a>'],
    ["entity-encoded scheme", '<a href="&#106;avascript:alert(1)">x</a>'],
    ["iframe srcdoc", '<iframe srcdoc="<script>parent.__pwned=1</script>"></iframe>'],
    ["svg animate on href", '<svg><a><animate attributeName="href" values="javascript:alert(1)"/><text y="20">x</text></a></svg>'],
    ["svg set", '<svg><set attributeName="onmouseover" to="alert(1)"/></svg>'],
    ["meta refresh", '<meta http-equiv="refresh" content="0;url=https://evil.example">'],
    ["base", '<base href="https://evil.example/">'],
    ["link", '<link rel="stylesheet" href="https://evil.example/x.css">'],
    ["object and embed", '<object data="x.swf"></object><embed src="x.swf">'],
    ["form with action", '<form action="https://evil.example"><button formaction="javascript:alert(1)">go</button></form>'],
    ["data URL document link", '<a href="data:text/html,<script>alert(1)</script>">x</a>'],
    ["vbscript", '<a href="vbscript:msgbox(1)">x</a>'],
    ["xlink href", '<svg><a xlink:href="javascript:alert(1)"><text>x</text></a></svg>'],
    ["details ontoggle", '<details open ontoggle="window.__pwned=1"><summary>s</summary></details>'],
  ];

  it.each(hostile)("removes %s", (_n, src) => {
    const out = html(cleanHtml(src));
    const all = [out, ...Array.from(out.querySelectorAll("*"))];
    for (const el of all) {
      for (const a of Array.from(el.attributes)) {
        expect(a.name.toLowerCase().startsWith("on"), a.name).toBe(false);
        expect(/^\s*(java|vb)script:|^data:text\/html/i.test(a.value.replace(/\s/g, "")), a.value).toBe(false);
      }
    }
    expect(out.querySelector("script, iframe, object, embed, meta, base, link, form, animate, set")).toBeNull();
    expect((window as unknown as { __pwned?: number }).__pwned).toBeUndefined();
  });

  it("a link with a script URL keeps its text", () => {
    const out = html(cleanHtml('<a href="javascript:alert(1)">keep me</a>'));
    expect(out.textContent).toBe("keep me");
    expect(out.querySelector("a")?.hasAttribute("href")).toBe(false);
  });
});

describe("relative image sources", () => {
  it.each([
    ["assets/1_x.png", "vellora-image://localhost/home/u/notes/assets/1_x.png"],
    ["../pics/a%20b.png", "vellora-image://localhost/home/u/pics/a%20b.png"],
    ["/abs/c.png", "vellora-image://localhost/abs/c.png"],
    ["https://example.com/i.png", "https://example.com/i.png"],
    ["data:image/png;base64,AAAA", "data:image/png;base64,AAAA"],
  ])("%s", (src, want) => {
    const frag = cleanHtml(`<img src="${src}">`);
    rewriteImageSources(frag, "/home/u/notes/doc.md");
    expect(frag.querySelector("img")?.getAttribute("src")).toBe(want);
  });

  it("the route's own scheme written in a document is dropped by the cleaner", () => {
    const frag = cleanHtml('<img src="vellora-image://localhost/etc/secret.png">');
    expect(frag.querySelector("img")?.hasAttribute("src")).toBe(false);
  });

  // Every other way to name the route, and CSS that would load from outside.
  it.each([
    ["srcset candidate", '<img src="a.png" srcset="a.png 1x, vellora-image://localhost/etc/x.png 2x">', "img", "srcset"],
    ["source srcset", '<picture><source srcset="VELLORA-IMAGE://localhost/x.png"><img src="a.png"></picture>', "source", "srcset"],
    ["poster", '<video poster="vellora-image://localhost/x.png"></video>', "video", "poster"],
    ["svg image href", '<svg><image href="vellora-image://localhost/x.png"/></svg>', "image", "href"],
    ["svg xlink:href", '<svg><image xlink:href="vellora-image://localhost/x.png"/></svg>', "image", "xlink:href"],
    ["feImage", '<svg><filter><feImage href="vellora-&#10;image://localhost/x.png"/></filter></svg>', "feImage", "href"],
    ["presentation url", '<svg><rect fill="url(https://evil.example/p.svg#g)"/></svg>', "rect", "fill"],
    ["filter url", '<svg><g filter="url(vellora-image://localhost/x.svg#f)"/></svg>', "g", "filter"],
    ["popover", '<div popover id="p">x</div>', "div", "popover"],
    ["popover target", '<button popovertarget="p">x</button>', "button", "popovertarget"],
    ["invoker command", '<button commandfor="d" command="show-modal">x</button>', "button", "commandfor"],
  ])("drops %s", (_n, src, sel, attr) => {
    const frag = cleanHtml(src);
    const el = frag.querySelector(sel);
    expect(el, sel).not.toBeNull();
    expect(el!.hasAttribute(attr), attr).toBe(false);
  });

  it("keeps remote images, data URLs, fragment references and plain styles", () => {
    const frag = cleanHtml(
      '<img src="https://example.com/i.png" srcset="https://example.com/i2.png 2x">' +
        '<svg><rect fill="url(#g)"/></svg><span style="color: red; background: url(data:image/png;base64,AAAA)">x</span>',
    );
    expect(frag.querySelector("img")?.getAttribute("srcset")).toBe("https://example.com/i2.png 2x");
    expect(frag.querySelector("rect")?.getAttribute("fill")).toBe("url(#g)");
    expect(frag.querySelector("span")?.getAttribute("style")).toContain("color: red");
    expect(frag.querySelector("span")?.getAttribute("style")).toContain("data:image/png");
  });

  it("style elements and attributes lose what loads from outside and keep the rest", () => {
    const frag = cleanHtml(
      '<p>a</p><style>.tab[title*="/home"]{background:url(https://evil.example/?home)} p{color:red}</style>' +
        '<p style="color: blue; background-image: url(vellora-image://localhost/etc/x.png)">x</p>',
    );
    const style = frag.querySelector("style")!.textContent!;
    expect(style).not.toContain("evil.example");
    expect(style).toContain("p{color:red}");
    const attr = frag.querySelector("p[style]")!.getAttribute("style")!;
    expect(attr).toContain("color: blue");
    expect(attr).not.toContain("vellora-image");
  });
});

describe("preview links", () => {
  it.each([
    ["https://x.org", "external"],
    ["HTTP://x.org", "external"],
    ["mailto:a@b.c", "external"],
    ["tel:123", "external"],
    ["#fn-1", "anchor"],
    ["#", "none"],
    ["file:///etc/passwd", "none"],
    ["other.md", "none"],
    ["ftp://x", "none"],
    [null, "none"],
  ])("%s -> %s", (href, kind) => expect(linkAction(href).kind).toBe(kind));
});

describe("math", () => {
  it("'Costs $5 and $6' typesets '5 and' inline", () => {
    const p = splitMath("Costs $5 and $6");
    expect(p).toHaveLength(3);
    expect(p[0]).toEqual({ text: "Costs " });
    expect("html" in p[1] && p[1].html).toContain("katex");
    expect(p[2]).toEqual({ text: "6" });
  });

  it("display formulas first, text around formulas stays text", () => {
    const frag = cleanHtml("<p>a&lt;b and $x$ then $$y$$</p><pre><code>$z$</code></pre>");
    typesetMath(frag);
    const out = html(frag);
    expect(out.querySelector("p")!.firstElementChild!.firstChild!.textContent).toBe("a<b and ");
    expect(out.querySelectorAll(".katex-display")).toHaveLength(1);
    expect(out.querySelectorAll(".katex")).toHaveLength(2);
    expect(out.querySelector("code")!.textContent).toBe("$z$");
  });

  it("text inside code and pre shows as written, diagram sources and nested elements included", () => {
    const src = [
      "<p>`$a$` <code>echo $HOME and $PATH</code> $b$</p>",
      '<pre><code class="language-sh">for x in $A $B; do echo "$x"; done\n$$c$$</code></pre>',
      '<pre><code class="language-mermaid">graph TD; A["$x$"]--&gt;B</code></pre>',
      "<pre><span>$d$</span> <b>$$e$$</b></pre>",
    ].join("");
    const frag = cleanHtml(src);
    typesetMath(frag);
    const out = html(frag);
    expect(out.querySelectorAll(".katex")).toHaveLength(2);
    expect(out.querySelectorAll(":is(code, pre) .katex")).toHaveLength(0);
    expect(out.querySelector("p code")!.textContent).toBe("echo $HOME and $PATH");
    expect(out.querySelector("code.language-sh")!.textContent).toBe('for x in $A $B; do echo "$x"; done\n$$c$$');
    expect(out.querySelector("code.language-mermaid")!.textContent).toBe('graph TD; A["$x$"]-->B');
    expect(out.querySelectorAll("pre")[2].textContent).toBe("$d$ $$e$$");
  });

  it("a display element from the core is one display formula of its TeX as written, dollars and all", () => {
    const tex = "\\begin{aligned} a &= \\text{if $y$} \\\\\n=\n- b &= c \\end{aligned}";
    const frag = cleanHtml(`<p>before $x$</p><div class="math-display">${tex.replace(/&/g, "&amp;")}</div>`);
    typesetMath(frag);
    const out = html(frag);
    const block = out.querySelector("div.math-display")!;
    expect(block.querySelectorAll(".katex-display")).toHaveLength(1);
    expect(block.querySelectorAll(".katex")).toHaveLength(1);
    expect(block.querySelector('annotation[encoding="application/x-tex"]')!.textContent).toBe(tex);
    expect(out.querySelectorAll(".katex")).toHaveLength(2);
  });

  it("a formula KaTeX cannot parse shows in its error style", () => {
    const frag = cleanHtml("<p>$\\frac{$</p>");
    typesetMath(frag);
    expect(html(frag).querySelector(".katex-error, .katex")).not.toBeNull();
  });
});

describe("diagram SVG cleaning", () => {
  it("keeps HTML labels inside foreignObject and drops scripts and handlers", async () => {
    const { cleanSvg } = await import("../src/lib/sanitize");
    const svg =
      '<svg xmlns="http://www.w3.org/2000/svg" id="m"><style>#m .a{fill:red}</style><g onclick="alert(1)"><foreignObject width="10" height="10">' +
      '<div xmlns="http://www.w3.org/1999/xhtml"><span class="nodeLabel"><p>Start</p><img src=x onerror="alert(1)"></span></div>' +
      '</foreignObject></g><script>alert(1)</script></svg>';
    const out = html(cleanSvg(svg, document, "m"));
    expect(out.querySelector("foreignObject span.nodeLabel")?.textContent).toBe("Start");
    expect(out.querySelector("style")?.textContent).toContain("#m .a");
    expect(out.querySelector("script")).toBeNull();
    expect(out.querySelector("[onclick], [onerror]")).toBeNull();
  });
});
