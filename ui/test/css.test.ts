import { describe, expect, it } from "vitest";
import { cleanCss, cssUrlRefused, cssWithin } from "../src/lib/css";

describe("document CSS loads nothing from outside", () => {
  // Each sheet must lose what loads and keep the rest.
  it.each([
    ["plain url", "a{background:url(https://e.x/1)}", "a{}"],
    ["quoted url", "a{background:url('http://e.x/1');color:red}", "a{;color:red}"],
    ["upper case", "a{background:URL(HTTPS://e.x/1)}", "a{}"],
    ["escaped url function", "a{background:\\75 rl(https://e.x/1)}", "a{}"],
    ["escaped scheme", "a{background:url(ht\\74ps://e.x/1)}", "a{}"],
    ["escape in a quoted url", 'a{background:url("h\\ttps://e.x")}', "a{}"],
    ["blanks and tab", "a{background:url(  \" \thttps://e.x/1\" )}", "a{}"],
    ["the image route", "a{background:url(vellora-image://localhost/etc/x.png)}", "a{}"],
    ["image-set strings", 'a{background-image:image-set("https://e.x/1" 1x)}', "a{}"],
    ["-webkit-image-set", 'a{background-image:-webkit-image-set("https://e.x/1" 1x)}', "a{}"],
    ["custom property string", 'a{--u:"https://e.x/1";background:image-set(var(--u) 1x)}', "a{;background:image-set(var(--u) 1x)}"],
    ["custom property url", "a{--u:url(https://e.x/1);background:var(--u)}", "a{;background:var(--u)}"],
    ["custom property block", "a{--u:{background:url(https://e.x)};color:red}", "a{--u:{};color:red}"],
    ["@import url", "@import url(https://e.x/a.css);p{color:red}", ";p{color:red}"],
    ["@import string", '@import "https://e.x/a.css";p{color:red}', ";p{color:red}"],
    ["@import relative", '@import "a.css";p{color:red}', ";p{color:red}"],
    ["font face", "@font-face{font-family:x;src:url(https://e.x/f.woff)}", "@font-face{font-family:x;}"],
    ["in @media", "@media (min-width:1px){a[title*=x]{background:url(https://e.x/?x)}}", "@media (min-width:1px){a[title*=x]{}}"],
    ["in @container", "@container (min-width:10px){img{background:url(//e.x)}}", "@container (min-width:10px){img{background:url(//e.x)}}"],
    ["nested rule", "a{color:red;&:hover{background:url(https://e.x)}}", "a{color:red;&:hover{}}"],
    ["cursor", "a{cursor:url(https://e.x/c.png),auto}", "a{}"],
    ["list and border images", "li{list-style-image:url(https://e.x);border-image:url(https://e.x) 30}", "li{;}"],
    ["a declaration list", "color:red;background:url(https://e.x/1)", "color:red;"],
  ])("%s", (_n, css, want) => expect(cleanCss(css)).toBe(want));

  it.each([
    ["data URL", "a{background:url(data:image/png;base64,AAAA)}"],
    ["fragment", "rect{fill:url(#grad);mask:url(#m)}"],
    ["relative path", "a{background:url(img/x.png)}"],
    ["text in content", 'a::before{content:"https://example.com: "}'],
    ["attribute selector on a link", 'a[href^="https://"]{color:red}'],
    ["comment", "/* url(https://e.x) */p{color:red}"],
    ["not a url function", "a{background:u/**/rl(https://e.x)}"],
    ["a dimension", "a{width:1url(https://e.x)}"],
    ["string with a colon", 'a::after{content:"Note: "}'],
  ])("keeps %s", (_n, css) => expect(cleanCss(css)).toBe(css));

  it("drops what a delimiter before the url would hide", () => {
    expect(cleanCss("a{background:+.url(https://e.x)}")).toBe("a{}");
    expect(cleanCss("a{background:-\\75rl(https://e.x)}")).toBe("a{background:-\\75rl(https://e.x)}");
  });

  it.each([
    ["https://x", true],
    ["HTTP://x", true],
    ["\u0001 https://x", true],
    ["ht\ntps://x", true],
    ["vellora-image://localhost/x.png", true],
    ["data:image/png,x", false],
    ["#x", false],
    ["x.png", false],
    ["mailto:a@b", false],
  ])("%j refused: %s", (url, refused) => expect(cssUrlRefused(url)).toBe(refused));
});

describe("a diagram's style sheet keeps to the diagram", () => {
  const id = "mermaid-abc123xyz";
  // The rules that survive, as selectors.
  const kept = (css: string) =>
    cssWithin(css, id)
      .split("\n")
      .map((l) => l.split("{")[0].replace(/\s+/g, ""))
      .filter((l) => l !== "" && l !== "}");

  it("keeps what Mermaid writes: rules under the diagram's id, in @media too, and @keyframes", () => {
    const css = `#${id}{font-family:x;fill:#ccc}#${id} .node rect,#${id} .node circle{fill:red}#${id}>g{stroke:blue}` +
      `#${id} .a:not(.b) p:has(span){color:red}@media (min-width: 1px){#${id} .c{color:red}}@keyframes dash{to{stroke-dashoffset:0}}`;
    const out = kept(css);
    expect(out).toContain(`#${id}`);
    expect(out).toContain(`#${id}.noderect,#${id}.nodecircle`);
    expect(out).toContain(`#${id}>g`);
    expect(out.some((l) => l.startsWith("@media"))).toBe(true);
    expect(out.some((l) => l.startsWith("@keyframesdash"))).toBe(true);
  });

  it.each([
    ["a rule for the app", ".tab[title*='a']{background:red}"],
    ["one selector of a list outside", `#${id} p, .tab{color:red}`],
    ["a sibling of the diagram", `#${id} ~ p{color:red}`],
    ["the next sibling", `#${id}+p{color:red}`],
    ["a longer id", `#${id}x p{color:red}`],
    ["an ancestor first", `body #${id} p{color:red}`],
    ["a rule nested under the diagram", `#${id}{& ~ p{color:red}}`],
    ["@import", `@import "x.css";`],
    ["@font-face", `@font-face{font-family:x;src:local(y)}`],
    ["outside in @media", `@media all{.tab{color:red}}`],
  ])("drops %s", (_n, css) => expect(kept(css).filter((l) => !l.startsWith("@keyframes"))).toEqual([]));

  it("reads the sheet as the browser does: a brace in a comment or string ends nothing", () => {
    const escapes = [
      `#${id}{color:red;/* { */} .tab{background:red} x{/* } */}`,
      `#${id}{content:"{"} .tab{background:red} x{}`,
      `#${id} [title*='{']{color:red} .tab{background:red}`,
      `#${id}{color:red\\{} .tab{background:red}`,
    ];
    for (const css of escapes) expect(kept(css).some((l) => l.includes(".tab") && !l.startsWith(`#${id}`))).toBe(false);
  });
});
