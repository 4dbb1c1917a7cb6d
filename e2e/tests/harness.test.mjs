// The harness itself: a failure keeps its own text when the program's log is added.
import { test } from "node:test";
import assert from "node:assert/strict";
import { withLog } from "../lib/app.mjs";

test("the program's log is added to any error without hiding it", () => {
  const timeout = new DOMException("The operation was aborted due to timeout", "TimeoutError");
  const cases = [
    ["a plain error", new Error("no such element"), /^no such element\n--- program log ---\nLOG$/],
    ["a time-out's DOMException (read-only message)", timeout, /^TimeoutError: The operation was aborted due to timeout\n--- program log ---\nLOG$/],
    ["a frozen error", Object.freeze(new Error("frozen")), /^Error: frozen\n--- program log ---\nLOG$/],
    ["a thrown text", "plain text", /^Error: plain text\n--- program log ---\nLOG$/],
  ];
  for (const [what, e, want] of cases) {
    const out = withLog(e, "LOG");
    assert.ok(out instanceof Error, what);
    assert.match(out.message, want, what);
    if (out !== e) assert.equal(out.cause, e, what);
  }
});
