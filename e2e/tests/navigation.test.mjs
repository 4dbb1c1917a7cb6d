// The page never navigates away: links stay in the page or go to the system's opener.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeDirs, sleep, waitFor, withApp } from "../lib/app.mjs";
import { appReady } from "./views-helpers.mjs";

const PAGE = "vellora://localhost/index.html";

// The page's own document-level link handling stops plain link clicks; for the probe link
// it is disarmed (preventDefault does nothing while the event passes the document), so
// what the window layer does with the click is what is seen.
async function clickLink(app, attrs, modifiers = {}) {
  await app.exec(`document.getElementById("probe-host")?.remove();
    if (!window.__probeArmed) {
      window.__probeArmed = true;
      window.addEventListener("click", (e) => {
        if (e.composedPath().some((n) => n.id === "probe-host")) e.preventDefault = () => {};
      }, true);
      document.addEventListener("click", (e) => delete e.preventDefault);
    }
    const host = document.createElement("div"); host.id = "probe-host";
    Object.assign(host.style, { position: "fixed", left: "40px", top: "200px", zIndex: "2147483647", background: "white" });
    const a = document.createElement("a"); a.textContent = "probe link"; a.style.fontSize = "30px";
    for (const [k, v] of Object.entries(arguments[0])) a.setAttribute(k, v);
    host.attachShadow({ mode: "open" }).appendChild(a); document.body.appendChild(host);
    window.__marker ??= Math.random();`, attrs);
  const marker = await app.exec("return window.__marker");
  if (Object.keys(modifiers).length) {
    await app.exec(`document.getElementById("probe-host").shadowRoot.querySelector("a").dispatchEvent(new MouseEvent("click",
      Object.assign({ bubbles: true, composed: true, cancelable: true, button: 0 }, arguments[0])))`, modifiers);
  } else {
    await app.session.click(await app.session.find("#probe-host"));
  }
  await sleep(400);
  await assertStayed(app, marker, JSON.stringify(attrs));
}

async function assertStayed(app, marker, what) {
  assert.equal(await app.exec("return location.href.split('#')[0]"), PAGE, what);
  assert.equal(await app.exec("return window.__marker"), marker, `the page was reloaded by ${what}`);
}

test("link clicks never leave the page", { timeout: 90000 }, () =>
  withApp({}, async (app) => {
    const cases = [
      // [attributes, modifiers, address handed to the opener or null]
      [{ href: "https://example.com/a" }, {}, "https://example.com/a"],
      [{ href: "https://example.com/b", target: "_blank" }, {}, "https://example.com/b"],
      [{ href: "mailto:someone@example.com" }, {}, "mailto:someone@example.com"],
      [{ href: "https://example.com/c" }, { ctrlKey: true }, "https://example.com/c"],
      [{ href: "index.html" }, {}, null],
      [{ href: "./" }, {}, null],
      [{ href: "file:///etc/passwd", target: "_blank" }, {}, null],
      [{ href: "ftp://example.com/x" }, {}, null],
      [{ href: "vellora-image://localhost/tmp/x.png" }, {}, null],
    ];
    await appReady(app);
    for (const [attrs, mods, opened] of cases) {
      const before = app.openerLog().length;
      await clickLink(app, attrs, mods);
      // The click reaches the opener through the window's main loop, late under load.
      if (opened) await waitFor(() => app.openerLog().length > before, { what: `the opener for ${JSON.stringify(attrs)}` }).catch(() => {});
      const log = app.openerLog().slice(before).map((l) => l.url);
      assert.deepEqual(log, opened ? [opened] : [], JSON.stringify(attrs));
    }
    // Navigations the page starts by itself are refused and open nothing: script,
    // window.open, a meta refresh, a form submission (by script and by a click).
    const selfStarted = [
      "location.href = 'https://example.com/script'",
      "location.href = 'index.html'",
      "location.reload()",
      "location.href = 'vellora://elsewhere/index.html'",
      `window.open("https://example.com/popup")`,
      `const m = document.createElement("meta"); m.httpEquiv = "refresh";
       m.content = "0;url=https://example.com/refresh"; document.head.appendChild(m);`,
      `const f = document.createElement("form"); f.action = "https://example.com/form"; f.method = "get";
       document.body.appendChild(f); f.submit();`,
    ];
    for (const script of selfStarted) {
      const before = app.openerLog().length;
      const marker = await app.exec("return window.__marker");
      await app.exec(script);
      await sleep(1200);
      await assertStayed(app, marker, script);
      assert.deepEqual(app.openerLog().slice(before), [], script);
    }
    {
      const before = app.openerLog().length;
      const marker = await app.exec("return window.__marker");
      await app.exec(`const f = document.createElement("form"); f.id = "probe-form"; f.action = "https://example.com/clicked-form";
        Object.assign(f.style, { position: "fixed", left: "40px", top: "300px", zIndex: "2147483647" });
        const b = document.createElement("button"); b.textContent = "send"; b.style.fontSize = "30px";
        f.appendChild(b); document.body.appendChild(f);`);
      await app.session.click(await app.session.find("#probe-form button"));
      await sleep(600);
      await assertStayed(app, marker, "a clicked form button");
      assert.deepEqual(app.openerLog().slice(before), [], "a clicked form button");
      await app.exec(`document.getElementById("probe-form").remove()`);
    }
    // Same-page anchors still move within the page.
    await app.exec(`const t = document.createElement("div"); t.id = "far"; t.style.marginTop = "3000px";
      t.textContent = "far"; document.body.appendChild(t);`);
    await clickLink(app, { href: "#far" });
    assert.equal(await app.exec("return location.hash"), "#far");
    assert.equal(await app.exec("return location.href.split('#')[0]"), PAGE);
    // The opener refuses what its scope does not allow.
    assert.deepEqual(await app.invoke("plugin:opener|open_url", { url: "file:///etc/passwd" }), {
      ok: false,
      error: "Not allowed to open url file:///etc/passwd",
    });
  }),
);

test("page storage survives a restart of the program", { timeout: 90000 }, async () => {
  const dirs = makeDirs();
  await withApp({ dirs }, async (app) => {
    assert.equal(await app.exec(`return localStorage.getItem("vellora-e2e")`), null);
    await app.exec(`localStorage.setItem("vellora-e2e", "kept")`);
  });
  await withApp({ dirs }, async (app) => {
    assert.equal(await app.exec(`return localStorage.getItem("vellora-e2e")`), "kept");
  });
});
