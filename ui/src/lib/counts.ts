// Word, character and line counts of a note, in one pass without copying its text.
export type Counts = { words: number; chars: number; lines: number };

// White space as String.prototype.trim and /\s/ take it.
function isSpace(c: number): boolean {
  if (c <= 32) return c === 32 || (c >= 9 && c <= 13);
  if (c < 0xa0) return false;
  return (
    c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) || c === 0x2028 || c === 0x2029 ||
    c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff
  );
}

// Words are the runs between white space, characters and lines those of the text without
// its white space at both ends. One pass over the text: a megabyte's note is counted
// when it opens, and splitting it into words would make a string of each.
export function countText(markdown: string): Counts {
  let start = 0;
  let end = markdown.length;
  while (start < end && isSpace(markdown.charCodeAt(start))) start++;
  while (end > start && isSpace(markdown.charCodeAt(end - 1))) end--;
  if (start === end) return { words: 0, chars: 0, lines: 1 };
  let words = 1;
  let lines = 1;
  let inSpace = false;
  for (let i = start; i < end; i++) {
    const c = markdown.charCodeAt(i);
    if (c === 10) lines++;
    if (isSpace(c)) {
      if (!inSpace) words++;
      inSpace = true;
    } else inSpace = false;
  }
  return { words, chars: end - start, lines };
}
