// Generated Markdown for the page benchmarks. `plainDocument` is uniform filler lines;
// `realisticNote` mixes what long real notes hold: front matter, headings, prose with
// wikilinks and inline math, display math, fenced shell code full of `$VAR`, tables,
// long lists and quotes. Seeded, so every run types into the same text.

// A small seeded generator (mulberry32).
export function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function plainDocument(lines = 20000) {
  const out = [];
  for (let i = 0; i < lines; i++) {
    if (i % 40 === 0) out.push(`## Section ${i / 40}`);
    else out.push(`Line ${String(i).padStart(5, "0")} of the generated document, with words to wrap and count.`);
  }
  return out.join("\n") + "\n";
}

const WORDS = (
  "the a of and to in is that for it as with was on be by this are or from at an which but not have " +
  "note system value field index cache request buffer thread queue render layout stream packet token " +
  "vector matrix kernel module config branch commit review release client server schema record query " +
  "latency budget measure sample window frame editor preview parser writer reader policy deploy model " +
  "graph node edge weight cluster shard replica backup restore migrate version patch build deploy"
).split(" ");
const TOPICS = ["Kubernetes", "Rust ownership", "Linear algebra", "Postgres tuning", "Bayesian inference", "Git internals",
  "Zettelkasten", "Compilers", "Networking", "Signal processing", "Distributed systems", "Type theory"];
const COMMANDS = ["export", "echo", "cd", "curl -fsSL", "docker run --rm", "kubectl get pods -n", "psql -h", "git clone", "ssh -i"];
const VARS = ["HOME", "PATH", "USER", "NAMESPACE", "DB_HOST", "PGPORT", "TOKEN", "IMAGE_TAG", "REPO_URL", "KEY_FILE"];
const INLINE_MATH = ["x^2 + y^2 = r^2", "\\alpha + \\beta", "O(n \\log n)", "e^{i\\pi} + 1 = 0", "\\sum_{i=1}^n i",
  "p(x \\mid \\theta)", "\\nabla f", "\\lambda_{max}", "a_{ij}", "\\sqrt{2}", "\\frac{1}{n}", "\\mathbb{E}[X]"];
const DISPLAY_MATH = [
  "\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}",
  "\\mathbf{A}\\mathbf{x} = \\lambda \\mathbf{x}",
  "p(\\theta \\mid D) = \\frac{p(D \\mid \\theta)\\, p(\\theta)}{p(D)}",
  "\\sum_{k=0}^{n} \\binom{n}{k} = 2^n",
  "f(x) = \\begin{cases} x^2 & x \\ge 0 \\\\ -x & x < 0 \\end{cases}",
  "\\frac{\\partial L}{\\partial w} = \\sum_i (y_i - \\hat y_i) x_i",
];

export function realisticNote(bytes = 1_000_000, seed = 20) {
  const rnd = random(seed);
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  const int = (lo, hi) => lo + Math.floor(rnd() * (hi - lo + 1));
  const words = (n) => Array.from({ length: n }, () => pick(WORDS)).join(" ");
  const sentence = () => {
    let s = words(int(6, 18));
    const r = rnd();
    if (r < 0.15) s += ` see [[${pick(TOPICS)}]]`;
    else if (r < 0.25) s += ` where $${pick(INLINE_MATH)}$ holds`;
    else if (r < 0.3) s += ` costs $${int(2, 99)} a month`;  // a lone dollar, not math
    else if (r < 0.38) s += ` with \`${pick(WORDS)}_${pick(WORDS)}\``;
    else if (r < 0.44) s += ` and **${words(2)}**`;
    return s[0].toUpperCase() + s.slice(1) + ".";
  };
  const paragraph = () => Array.from({ length: int(2, 6) }, sentence).join(" ");
  const shell = () => {
    const lines = [];
    for (let i = int(3, 10); i > 0; i--) {
      const v = pick(VARS);
      const r = rnd();
      if (r < 0.4) lines.push(`export ${v}="$${pick(VARS)}/${pick(WORDS)}"`);
      else if (r < 0.7) lines.push(`${pick(COMMANDS)} "$${v}" --${pick(WORDS)} \${${pick(VARS)}}`);
      else lines.push(`echo "$${v} is $${pick(VARS)}"  # ${words(4)}`);
    }
    return "```bash\n" + lines.join("\n") + "\n```";
  };
  const table = () => {
    const cols = int(3, 5);
    const head = Array.from({ length: cols }, () => pick(WORDS));
    const rows = [`| ${head.join(" | ")} |`, `|${" --- |".repeat(cols)}`];
    for (let r = int(3, 12); r > 0; r--) rows.push(`| ${Array.from({ length: cols }, () => (rnd() < 0.2 ? `$${pick(INLINE_MATH)}$` : words(int(1, 3)))).join(" | ")} |`);
    return rows.join("\n");
  };
  const list = () => {
    const items = [];
    for (let i = int(5, 30); i > 0; i--) {
      const indent = rnd() < 0.25 ? "  " : "";
      const mark = rnd() < 0.2 ? "- [ ] " : rnd() < 0.5 ? "- " : `${i}. `;
      items.push(indent + mark + sentence());
    }
    return items.join("\n");
  };
  const blocks = [];
  let size = 0;
  const add = (b) => {
    blocks.push(b);
    size += b.length + 2;
  };
  add(`---\ntitle: ${pick(TOPICS)} notes\ntags: [${pick(WORDS)}, ${pick(WORDS)}]\ncreated: 2023-0${int(1, 9)}-1${int(0, 9)}\n---`);
  let section = 0;
  while (size < bytes) {
    const r = rnd();
    if (r < 0.08) add(`${"#".repeat(int(1, 3))} ${pick(TOPICS)} ${++section}`);
    else if (r < 0.5) add(paragraph());
    else if (r < 0.6) add(shell());
    else if (r < 0.66) add(`$$\n${pick(DISPLAY_MATH)}\n$$`);
    else if (r < 0.74) add(table());
    else if (r < 0.86) add(list());
    else if (r < 0.92) add("> " + paragraph());
    else add(`See also [[${pick(TOPICS)}]], [[${pick(TOPICS)}|${words(2)}]] and [[${pick(TOPICS)}#${pick(WORDS)}]].`);
  }
  return blocks.join("\n\n") + "\n";
}
