// Line ends of a file on disk. The text area holds every line break as a line feed, so a
// file written with CRLF throughout is held in that form and given its CRLF back when it
// is written; any other file is written as the text area holds it.

// At least one line break, and every one of them CRLF (no lone line feed or carriage return).
export function isCrlf(text: string): boolean {
  let i = text.indexOf("\n");
  if (i < 0) return false;
  for (; i >= 0; i = text.indexOf("\n", i + 1)) if (i === 0 || text.charCodeAt(i - 1) !== 13) return false;
  for (let j = text.indexOf("\r"); j >= 0; j = text.indexOf("\r", j + 1)) if (text.charCodeAt(j + 1) !== 10) return false;
  return true;
}

// A file's text as the page holds it, and whether it was CRLF.
export function heldText(text: string): { text: string; crlf: boolean } {
  return isCrlf(text) ? { text: text.replaceAll("\r\n", "\n"), crlf: true } : { text, crlf: false };
}

// The text to write for a held text.
export const diskText = (text: string, crlf: boolean): string => (crlf ? text.replace(/\r?\n/g, "\r\n") : text);
