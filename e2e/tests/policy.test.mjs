// The page's content policy: inline scripts are blocked, while math and diagrams
// render with no violation.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";

const DOC = `# Policy

Inline $e^{i\\pi} + 1 = 0$ and display:

$$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$

\`\`\`mermaid
graph TD
  A[Start] --> B{Choice}
  B --> C[One]
  B --> D[Two]
\`\`\`
`;

test("inline scripts are blocked; a formula and a diagram render with no violation", { timeout: 90000 }, async () => {
  const dirs = makeDirs();
  writeFileSync(join(dirs.work, "policy.md"), DOC);
  await withApp({ dirs, args: ["policy.md"] }, async (app) => {
    const rendered = `const frame = document.querySelector("[data-testid=preview-frame]");
      const p = frame?.contentDocument.querySelector("[data-testid=preview-content]");
      return !!(p && p.querySelector(".katex") && p.querySelector(".katex-display") && p.querySelector(".mermaid-rendered svg"));`;
    await waitFor(() => app.exec(rendered), { what: "the formula and the diagram", timeoutMs: 45000, intervalMs: 200 });
    assert.deepEqual(await app.exec("return window.__VELLORA_CSP_VIOLATIONS__"), []);

    await app.exec(`const s = document.createElement("script"); s.textContent = "window.__inline_ran = 1";
      document.head.appendChild(s);
      document.body.insertAdjacentHTML("beforeend", '<img src="x" onerror="window.__handler_ran = 1">');`);
    await sleep(400);
    assert.equal(await app.exec("return window.__inline_ran"), null);
    assert.equal(await app.exec("return window.__handler_ran"), null);
    const violations = await app.exec("return window.__VELLORA_CSP_VIOLATIONS__");
    assert.ok(violations.length >= 1 && violations.every((v) => v.directive.startsWith("script-src")), JSON.stringify(violations));
  });
});
