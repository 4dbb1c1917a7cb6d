export type Counts = { words: number; chars: number; lines: number };

export function countText(markdown: string): Counts {
  const t = markdown.trim();
  if (t === "") return { words: 0, chars: 0, lines: 1 };
  return { words: t.split(/\s+/).filter((w) => w !== "").length, chars: t.length, lines: t.split("\n").length };
}
