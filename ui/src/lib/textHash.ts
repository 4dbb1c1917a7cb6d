// A short digest of a text: its length and a 53-bit hash of its UTF-16 units (two
// multiply-xor lanes, mixed at the end). It tells whether a file still holds a text the
// page no longer keeps; it is no protection against a text made to collide.
export function textHash(text: string): string {
  let h1 = 0xdeadbeef ^ text.length;
  let h2 = 0x41c6ce57 ^ text.length;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return text.length.toString(36) + "-" + (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(36);
}
