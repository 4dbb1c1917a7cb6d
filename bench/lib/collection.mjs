// A seeded notes collection like a real one: folders of notes with front matter, headings,
// prose, lists, code, math and wikilinks (some with aliases, some to notes that do not
// exist), a few CRLF files and non-ASCII names. The same seed gives the same files.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export function random(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    // xorshift32
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 4294967296;
  };
}

const WORDS = "note idea plan draft review graph link folder market garden river stone cloud paper lamp window bridge signal harbour orbit piano maple cedar ember quartz tundra".split(" ");
const NAMES = ["Café", "Größe", "Überblick", "naïve", "Ångström", "東京", "Zürich"];

// Writes `count` notes under `root` in folders of `perFolder` (the first folder holds
// exactly `perFolder`), or all in `root` itself when `flat`; answers the notes' paths.
export function writeCollection(root, { count, perFolder = 1000, seed = 42, linksPerNote = 1.7, flat = false }) {
  const rnd = random(seed);
  const pick = (a) => a[Math.floor(rnd() * a.length)];
  const words = (n) => Array.from({ length: n }, () => pick(WORDS)).join(" ");
  const stems = Array.from({ length: count }, (_, i) => (i % 97 === 5 ? `${pick(NAMES)} ${i}` : `${pick(WORDS)}-${pick(WORDS)}-${i}`));
  const folders = [];
  for (let i = 0; i < count; i++) {
    const f = Math.floor(i / perFolder);
    (folders[f] ??= []).push(i);
  }
  const paths = [];
  folders.forEach((members, f) => {
    const dir = flat ? root : join(root, `area-${String(f).padStart(2, "0")}`);
    mkdirSync(dir, { recursive: true });
    for (const i of members) {
      const lines = ["---", `title: ${stems[i]}`, `tags: [${pick(WORDS)}, ${pick(WORDS)}]`, `created: 2024-0${1 + (i % 9)}-1${i % 10}`, "---", "", `# ${stems[i]}`, ""];
      // Link targets lean towards a few popular notes, as in real collections.
      const links = Math.round(linksPerNote * 2 * rnd());
      for (let l = 0; l < links; l++) {
        const t = rnd() < 0.3 ? Math.floor(rnd() * 50) : Math.floor(rnd() * count);
        const missing = rnd() < 0.05;
        const name = missing ? `missing ${t}` : stems[t];
        lines.push(`${words(6)} [[${name}${rnd() < 0.2 ? `|${words(2)}` : ""}]] ${words(4)}.`);
      }
      lines.push("", words(40), "", `- ${words(5)}`, `- ${words(5)}`, "");
      if (i % 7 === 0) lines.push("```sh", "echo $HOME && ls -la $PATH", "```", "");
      if (i % 11 === 0) lines.push(`Inline math $e^{i\\pi} + 1 = 0$ and a block:`, "", "$$", "\\int_0^1 x^2\\,dx", "$$", "");
      const text = lines.join(i % 13 === 0 ? "\r\n" : "\n");
      const path = join(dir, `${stems[i]}.md`);
      writeFileSync(path, text);
      paths.push(path);
    }
  });
  return { paths, folders: folders.map((_, f) => join(root, `area-${String(f).padStart(2, "0")}`)) };
}
