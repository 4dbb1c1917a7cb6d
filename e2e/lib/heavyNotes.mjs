// Notes whose formulas or diagrams are costly to draw, for the e2e tests and the bench:
// each a heading, a line of text, the heavy part, and a last paragraph that shows the
// preview reached the note's end. `part` is the heavy part alone (a diagram's source, or
// the Markdown of the formulas), `formulas` the formulas' TeX.
export const NOTE_END = "The end of the note.";

const wrap = (title, part) => `# ${title}\n\nSome text before.\n\n${part}\n\n${NOTE_END}\n`;
const fence = (source) => "```mermaid\n" + source + "\n```";

// A mindmap of `n` nodes: the root, then branches of equal size under it.
function mindmap(n) {
  const branches = Math.max(1, Math.round(Math.sqrt(n)));
  const lines = ["mindmap", "  root((Root))"];
  let made = 1;
  for (let b = 0; made < n; b++) {
    lines.push(`    Branch ${b}`);
    made++;
    for (let c = 0; c < Math.ceil(n / branches) - 1 && made < n; c++, made++) lines.push(`      Leaf ${b}.${c}`);
  }
  return lines.join("\n");
}

const chain = (edges) => ["flowchart TD", ...Array.from({ length: edges }, (_, i) => `  n${i} --> n${i + 1}`)].join("\n");
const nodes = (n) => ["flowchart TD", ...Array.from({ length: n }, (_, i) => `  n${i}[Node ${i}]`)].join("\n");

// `n` short inline formulas, one paragraph.
const inline = (n) => Array.from({ length: n }, (_, i) => `${"abcxyz"[i % 6]}_${i % 10}`);
function matrix(n) {
  const rows = Array.from({ length: n }, (_, r) => Array.from({ length: n }, (_, c) => String((r * n + c) % 97)).join(" & "));
  return "\\begin{pmatrix}" + rows.join(" \\\\ ") + "\\end{pmatrix}";
}
const fracs = (n) => "\\frac{1}{".repeat(n) + "x" + "}".repeat(n);

// `complete`: what the preview shows once the heavy part is finished (drawn or typeset, or
// its notice): any one [selector, count] of it, that many found.
function diagram(name, title, source) {
  const complete = [[".mermaid-rendered svg", 1], [".diagram-notice", 1]];
  return { name, kind: "diagram", text: wrap(title, fence(source)), part: source, complete };
}
function math(name, title, formulas, display) {
  const part = display ? formulas.map((f) => `$$${f}$$`).join("\n\n") : formulas.map((f) => `$${f}$`).join(" ");
  const complete = [[".katex", formulas.length], [".math-notice", 1]];
  return { name, kind: "math", text: wrap(title, part), part, formulas, display, complete };
}

export const HEAVY_NOTES = [
  diagram("mindmap-100", "Mindmap of 100 nodes", mindmap(100)),
  diagram("mindmap-300", "Mindmap of 300 nodes", mindmap(300)),
  diagram("chain-499", "Flowchart of 499 edges in a chain", chain(499)),
  diagram("flowchart-2000", "Flowchart of 2,000 nodes", nodes(2000)),
  math("inline-2000", "2,000 inline formulas", inline(2000), false),
  math("inline-20000", "20,000 inline formulas", inline(20000), false),
  math("matrix-150", "A 150 x 150 matrix", [matrix(150)], true),
  math("frac-500", "500 nested fractions", [fracs(500)], true),
];
