// The whole update road in the real program: the program as built finds a newer release
// on a local HTTPS server, shows the notes, downloads with progress, installs the signed
// package over itself in a temp prefix, restarts from there, and then runs as the newer version.
import { test } from "node:test";
import assert from "node:assert/strict";
import https from "node:https";
import { execFileSync } from "node:child_process";
import { appendFileSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BINARY, ROOT, startApp, waitFor, withApp } from "../lib/app.mjs";

const LIMIT = { timeout: 180000 };
const VERSION = /project\(vellora VERSION ([0-9.]+)/.exec(readFileSync(join(ROOT, "CMakeLists.txt"), "utf8"))[1];
// The release offered: one patch level up, written with as many characters.
const NEWER = VERSION.replace(/\d$/, (d) => String(Number(d) + 1));

function run(cmd, args, cwd) {
  return execFileSync(cmd, args, { cwd, stdio: ["ignore", "pipe", "pipe"] });
}

// The newer release's program: this build with its version text raised in place (the
// text stands alone, NUL on both sides), so that it runs and reports NEWER.
function newerProgram() {
  assert.ok(!VERSION.endsWith("9"), "a patch level that gains a digit needs a longer text");
  const bin = readFileSync(BINARY);
  const from = Buffer.from(`\0${VERSION}\0`);
  let count = 0;
  for (let at = bin.indexOf(from); at >= 0; at = bin.indexOf(from, at + 1)) {
    bin.write(NEWER, at + 1, "latin1");
    count++;
  }
  assert.equal(count, 1, "the version text is found once in the program");
  return bin;
}

// A certificate for 127.0.0.1, a minisign key pair and the signed package, all made here.
function materials(dir) {
  run("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", "key.pem", "-out", "cert.pem"], dir);
  run("minisign", ["-G", "-f", "-W", "-p", "test.pub", "-s", "test.key"], dir);
  mkdirSync(join(dir, "pkg"));
  writeFileSync(join(dir, "pkg/vellora"), newerProgram(), { mode: 0o755 });
  run("tar", ["-czf", "vellora.tar.gz", "-C", "pkg", "vellora"], dir);
  run("minisign", ["-S", "-s", "test.key", "-m", "vellora.tar.gz", "-t", `vellora ${NEWER} linux-x86_64`], dir);
  return {
    cert: join(dir, "cert.pem"),
    key: readFileSync(join(dir, "key.pem")),
    certPem: readFileSync(join(dir, "cert.pem")),
    pubkey: readFileSync(join(dir, "test.pub")).toString("base64"),
    pkg: readFileSync(join(dir, "vellora.tar.gz")),
    signature: readFileSync(join(dir, "vellora.tar.gz.minisig")).toString("base64"),
  };
}

function serve(m) {
  const server = https.createServer({ key: m.key, cert: m.certPem }, (req, res) => {
    const base = `https://127.0.0.1:${server.address().port}`;
    if (req.url === "/update.json") {
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(JSON.stringify({
        version: NEWER,
        notes: "## What's new\n\nFaster *preview*. See [the notes](https://vellora.app/notes).",
        pub_date: "2026-12-16T00:00:00Z",
        platforms: { "linux-x86_64": { url: base + "/vellora.tar.gz", signature: m.signature } },
      }));
    } else if (req.url === "/vellora.tar.gz") {
      res.writeHead(200, { "Content-Type": "application/gzip", "Content-Length": m.pkg.length });
      res.end(m.pkg);
    } else {
      res.writeHead(404).end();
    }
  });
  return new Promise((res) => server.listen(0, "127.0.0.1", () => res(server)));
}

// Processes whose executable link reads `target` (" (deleted)" once replaced on disk).
function processesRunning(target) {
  const found = [];
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === target) found.push(Number(pid));
    } catch {
      /* gone or not ours */
    }
  }
  return found;
}

const buttonScript = (label) =>
  `return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === ${JSON.stringify(label)})`;
const clickScript = (label) =>
  `const b = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === ${JSON.stringify(label)});
   if (b) b.click(); return !!b;`;
const dialogText = `return document.querySelector('[role=dialog]')?.textContent ?? ""`;

test("the program finds the newer version, installs it in place, restarts and runs as it", LIMIT, async () => {
  const dir = mkdtempSync(join(tmpdir(), "vellora-update-e2e-"));
  const m = materials(dir);
  const server = await serve(m);
  const prefix = join(dir, "prefix");
  mkdirSync(prefix);
  const installed = join(prefix, "vellora");
  copyFileSync(BINARY, installed);
  appendFileSync(installed, "old build"); // told apart from the package's program
  const env = {
    VELLORA_UPDATER_ENDPOINT: `https://127.0.0.1:${server.address().port}/update.json`,
    VELLORA_UPDATER_PUBKEY: m.pubkey,
    VELLORA_UPDATER_CA_FILE: m.cert,
  };
  try {
    await withApp({ binary: installed, env, timeoutMs: 30000 }, async (app) => {
      // It runs as what it was built as.
      assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: VERSION });
      // The silent check at start lights the welcome screen's button.
      await waitFor(() => app.exec(buttonScript("Update Available")), { timeoutMs: 20000, what: "Update Available" });
      assert.equal(await app.exec(clickScript("Update Available")), true);
      await waitFor(async () => (await app.exec(dialogText)).includes(`Version ${NEWER} available`), { what: "available" });
      // The notes come back rendered, their outside link marked for the browser.
      await waitFor(() => app.exec(`return !!document.querySelector('[data-testid=update-notes] h2')`), { what: "notes" });
      assert.equal(
        await app.exec(`return document.querySelector('[data-testid=update-notes] a')?.getAttribute("target")`),
        "_blank",
      );

      // Watch the phases as the page draws them.
      await app.exec(`window.__seen = [];
        new MutationObserver(() => {
          const t = document.querySelector('[role=dialog]')?.textContent ?? "";
          for (const k of ["Downloading v", "Installing v", "Update ready!"]) if (t.includes(k) && !window.__seen.includes(k)) window.__seen.push(k);
        }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
      assert.equal(await app.exec(clickScript("Download & Install")), true);
      await waitFor(async () => (await app.exec(dialogText)).includes("Update ready!"), { timeoutMs: 60000, what: "ready" });
      assert.ok((await app.exec(dialogText)).includes(`Vellora v${NEWER} has been installed. Restart to apply.`));
      assert.deepEqual(await app.exec("return window.__seen"), ["Downloading v", "Installing v", "Update ready!"]);
      const progress = app.eventLog().filter((e) => e.event.startsWith("updater-progress-"));
      assert.deepEqual(progress[0].payload, { event: "Started", data: { contentLength: m.pkg.length } });
      assert.deepEqual(progress.at(-1).payload, { event: "Finished" });
      const sum = progress.filter((e) => e.payload.event === "Progress").reduce((s, e) => s + e.payload.data.chunkLength, 0);
      assert.equal(sum, m.pkg.length);

      // The new program is in place; the old one still runs from the replaced file.
      assert.ok(readFileSync(installed).equals(readFileSync(join(dir, "pkg/vellora"))));
      assert.ok(processesRunning(installed + " (deleted)").length >= 1);

      // The click ends this program: let the script answer first.
      await app.exec(`setTimeout(() => { ${clickScript("Restart Now")} }, 200); return true;`);
      await waitFor(() => processesRunning(installed).length >= 1, { timeoutMs: 20000, what: "the restarted program" });
    });

    // Started again from the prefix, it is the new version and finds nothing newer.
    await withApp({ binary: installed, env, timeoutMs: 30000 }, async (app) => {
      assert.deepEqual(await app.invoke("plugin:app|version"), { ok: true, value: NEWER });
      assert.deepEqual(await app.invoke("plugin:updater|check"), { ok: true, value: null });
    });
  } finally {
    server.close();
    for (const pid of processesRunning(installed)) process.kill(pid, "SIGKILL");
    rmSync(dir, { recursive: true, force: true });
  }
});
