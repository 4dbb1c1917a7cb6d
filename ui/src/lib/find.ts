// Start offsets of every case-insensitive occurrence, overlapping ones included.
export function findMatches(text: string, term: string): number[] {
  if (term === "") return [];
  const t = text.toLowerCase();
  const q = term.toLowerCase();
  const out: number[] = [];
  for (let i = t.indexOf(q); i >= 0; i = t.indexOf(q, i + 1)) out.push(i);
  return out;
}

export function escapeRegExp(s: string): string {
  return s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}
