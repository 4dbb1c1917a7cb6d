// Moving between find matches and the find bar's count text; both ends wrap around.

export function nextMatchIndex(index: number, count: number): number {
  return count === 0 ? index : (index + 1) % count;
}

export function prevMatchIndex(index: number, count: number): number {
  return count === 0 ? index : (index - 1 + count) % count;
}

// Where the current match goes whenever the term or the number of matches changes.
export function resetMatchIndex(count: number): number {
  return count > 0 ? 0 : -1;
}

export function matchCountText(count: number): string {
  return `${count} ${count === 1 ? "match" : "matches"}`;
}
