// The end-to-end harness: starts the real program in its own Xvfb display through
// WebKitWebDriver, with its own temporary HOME and XDG folders, and drives its page.
//
//   const app = await startApp({ args: ["notes.md"], dialogs: ["/tmp/a.md", true] });
//   try { await app.invoke("parse_markdown", { content: "# hi" }); } finally { await app.stop(); }
//
// Options:
//   args      program arguments (after the program's name)
//   cwd       working folder of the program (default: the test's own temp folder)
//   dirs      reuse the folders of an earlier app (app.dirs) instead of fresh ones
//   dialogs   answers for native dialogs, one per dialog in order (a path, a list of
//             paths, null, true or false); unset: the real GTK dialogs are shown
//   env       more environment variables for the program
//   timeoutMs time limit of each WebDriver request and of start-up (default 20000)
//   ready     a page script that returns true once the page is ready
//             (default: the bridge exists and the document has loaded)
import { spawn } from "node:child_process";
import { appendFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Session } from "./webdriver.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const ROOT = resolve(here, "../..");
export const BINARY = process.env.VELLORA_BINARY ?? join(ROOT, "build/vellora");
export const TOOLS = join(ROOT, "build/e2e");

const DEFAULT_READY = "return document.readyState === 'complete' && !!window.__VELLORA__";

export function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

// Polls `fn` until it answers a truthy value; throws after `timeoutMs`.
export async function waitFor(fn, { timeoutMs = 10000, intervalMs = 50, what = "condition" } = {}) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last: ${last?.message ?? JSON.stringify(last)}`);
    await sleep(intervalMs);
  }
}

function freePort() {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.unref();
    srv.on("error", rej);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => res(port));
    });
  });
}

function killGroup(child, signal) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, signal);
  } catch {
    /* already gone */
  }
}

function exited(child, ms) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(true);
  return new Promise((res) => {
    const t = setTimeout(() => res(false), ms);
    child.once("exit", () => {
      clearTimeout(t);
      res(true);
    });
  });
}

// An X display of its own, so tests may run side by side.
export async function startDisplay(logFile) {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-nolisten", "unix", "-ac"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
    detached: true,
  });
  xvfb.stderr.on("data", (d) => appendFileSync(logFile, d));
  const display = await new Promise((res, rej) => {
    let buf = "";
    const t = setTimeout(() => rej(new Error("Xvfb did not start")), 10000);
    xvfb.stdio[3].on("data", (d) => {
      buf += d;
      if (buf.includes("\n")) {
        clearTimeout(t);
        res(":" + buf.trim());
      }
    });
    xvfb.on("exit", (code) => rej(new Error(`Xvfb exited with ${code}`)));
  });
  return {
    display,
    async stop() {
      killGroup(xvfb, "SIGTERM");
      if (!(await exited(xvfb, 2000))) killGroup(xvfb, "SIGKILL");
    },
  };
}

// Folders made here that a test passed on to several runs: removed when the test file's
// process ends (a run removes only the folders it made itself).
const madeRoots = new Set();
process.on("exit", () => {
  if (process.env.E2E_KEEP) return;
  for (const root of madeRoots) {
    try {
      rmSync(root, { recursive: true, force: true });
    } catch {
      /* a mount left behind by a helper process: leave the folder */
    }
  }
});

// Fresh HOME and XDG folders for one program (or for several runs of it).
export function makeDirs() {
  const root = mkdtempSync(join(tmpdir(), "vellora-e2e-"));
  madeRoots.add(root);
  const dirs = {
    root,
    home: join(root, "home"),
    config: join(root, "config"),
    data: join(root, "data"),
    cache: join(root, "cache"),
    runtime: join(root, "runtime"),
    work: join(root, "work"),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true, mode: 0o700 });
  return dirs;
}

export class App {
  constructor(fields) {
    Object.assign(this, fields);
  }

  // Calls the bridge from the page: {ok: true, value} or {ok: false, error}.
  invoke(name, args = {}) {
    return this.session.execAsync(
      `const [n, a, done] = arguments;
       window.__VELLORA__.invoke(n, a).then((v) => done({ ok: true, value: v === undefined ? null : v }),
                                           (e) => done({ ok: false, error: e }));`,
      name,
      args,
    );
  }

  exec(script, ...args) {
    return this.session.exec(script, ...args);
  }
  execAsync(script, ...args) {
    return this.session.execAsync(script, ...args);
  }

  // Runs xdotool on the program's display; answers its standard output.
  xdotool(...args) {
    return runTool("xdotool", args, this.env);
  }

  // Starts a helper program on the program's display; resolves once it printed `readyLine`.
  async spawnTool(cmd, args, readyLine = "ready") {
    const child = spawn(cmd, args, { env: this.env, stdio: ["ignore", "pipe", "pipe"], detached: true });
    this.tools.push(child);
    child.stderr.on("data", (d) => appendFileSync(this.logFile, d));
    await new Promise((res, rej) => {
      let out = "";
      const t = setTimeout(() => rej(new Error(`${cmd} did not start`)), 10000);
      child.stdout.on("data", (d) => {
        out += d;
        if (out.includes(readyLine)) {
          clearTimeout(t);
          res();
        }
      });
      child.on("exit", (code) => rej(new Error(`${cmd} exited with ${code}`)));
    });
    return child;
  }

  // Each dialog the program was asked for: {kind, title, message, options}.
  dialogLog() {
    return readLines(this.dialogLogFile);
  }
  // Each event delivered to the page: {event, payload, handlers} (handlers: how many
  // page listeners ran).
  eventLog() {
    return readLines(this.eventLogFile);
  }
  // Each address handed to the system's opener: {url}.
  openerLog() {
    return readLines(this.openerLogFile);
  }
  // What the driver and the program wrote to their standard streams.
  log() {
    return existsSync(this.logFile) ? readFileSync(this.logFile, "utf8") : "";
  }

  // Ends the session (which closes the window) and everything started for it.
  async stop({ keepDirs = false } = {}) {
    if (this.stopped) return;
    this.stopped = true;
    for (const t of this.tools) killGroup(t, "SIGKILL");
    await this.session?.delete();
    killGroup(this.driver, "SIGTERM");
    if (!(await exited(this.driver, 3000))) killGroup(this.driver, "SIGKILL");
    await this.display?.stop();
    if (!keepDirs && !this.sharedDirs && !process.env.E2E_KEEP) {
      try {
        rmSync(this.dirs.root, { recursive: true, force: true });
      } catch {
        /* a mount left behind by a helper process: leave the folder */
      }
    }
  }
}

export function runTool(cmd, args, env, timeoutMs = 15000) {
  return new Promise((res, rej) => {
    const child = spawn(cmd, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    const t = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (err += d));
    child.on("exit", (code) => {
      clearTimeout(t);
      code === 0 ? res(out) : rej(new Error(`${cmd} ${args.join(" ")} failed (${code}): ${err}`));
    });
  });
}

function readLines(file) {
  if (!existsSync(file)) return [];
  return readFileSync(file, "utf8")
    .split("\n")
    .filter((l) => l.trim())
    .map((l) => JSON.parse(l));
}

export async function startApp(opts = {}) {
  const timeoutMs = opts.timeoutMs ?? 20000;
  const dirs = opts.dirs ?? makeDirs();
  const logFile = join(dirs.root, `run-${Date.now()}.log`);
  writeFileSync(logFile, "");
  const dialogLogFile = join(dirs.root, "dialogs.log");
  const openerLogFile = join(dirs.root, "opener.log");
  const eventLogFile = join(dirs.root, "events.log");
  for (const f of [dialogLogFile, openerLogFile, eventLogFile]) rmSync(f, { force: true });
  const env = {
    PATH: process.env.PATH,
    LANG: "C.UTF-8",
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    GSETTINGS_BACKEND: "memory",
    NO_AT_BRIDGE: "1",
    // No session bus: otherwise GLib starts one per display (and services on it) that
    // outlive the test.
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(dirs.root, "no-session-bus")}`,
    VELLORA_AUTOMATION: "1",
    VELLORA_TEST_DIALOG_LOG: dialogLogFile,
    VELLORA_TEST_OPENER_LOG: openerLogFile,
    VELLORA_TEST_EVENT_LOG: eventLogFile,
    ...opts.env,
  };
  if (opts.dialogs !== undefined) {
    const file = join(dirs.root, "dialog-answers.jsonl");
    writeFileSync(file, opts.dialogs.map((a) => JSON.stringify(a) + "\n").join(""));
    env.VELLORA_TEST_DIALOGS = file;
  }
  const app = new App({ dirs, logFile, dialogLogFile, openerLogFile, eventLogFile, sharedDirs: !!opts.dirs, env, tools: [] });
  try {
    app.display = opts.display ? null : await startDisplay(logFile);
    env.DISPLAY = opts.display ?? app.display.display;
    // A keyboard layout set before the program starts, so GTK reads it at once: keys
    // that xdotool would otherwise map onto a spare keycode only for the moment of the
    // press (and that a loaded program may read after the mapping is gone).
    if (opts.xkb) await runTool("setxkbmap", opts.xkb, env);
    // The driver picks the inspector port by probing for a free one, which another
    // test's driver may take first; that start is lost, so it is made again.
    for (let attempt = 1; ; attempt++) {
      const logStart = app.log().length;
      try {
        await startSession(app, env, opts, dirs, timeoutMs);
        break;
      } catch (e) {
        const log = app.log().slice(logStart);
        if (attempt >= 3 || !/Failed to start remote inspector server|Address already in use/.test(log)) throw e;
        await app.session?.delete().catch(() => {});
        app.session = undefined;
        killGroup(app.driver, "SIGKILL");
        await exited(app.driver, 3000);
      }
    }
    await waitFor(() => app.session.exec(opts.ready ?? DEFAULT_READY), { timeoutMs, what: "the page" });
    return app;
  } catch (e) {
    const log = app.log();
    await app.stop();
    throw withLog(e, log);
  }
}

async function startSession(app, env, opts, dirs, timeoutMs) {
  const port = await freePort();
  app.driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    env,
    cwd: opts.cwd ?? dirs.work,
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  app.driver.stdout.on("data", (d) => appendFileSync(app.logFile, d));
  app.driver.stderr.on("data", (d) => appendFileSync(app.logFile, d));
  const base = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(base + "/status", { signal: AbortSignal.timeout(1000) })).ok, {
    timeoutMs,
    what: "WebKitWebDriver",
  });
  const capabilities = {
    alwaysMatch: { "webkitgtk:browserOptions": { binary: opts.binary ?? BINARY, args: opts.args ?? [] } },
  };
  app.session = await Session.create(base, capabilities, timeoutMs);
}

// The error with the program's log after its message. Some errors (a DOMException from
// a fetch time-out, a thrown text) have no writable message: those are wrapped.
export function withLog(e, log) {
  const tail = `\n--- program log ---\n${log}`;
  try {
    e.message += tail;
    if (typeof e.message === "string" && e.message.endsWith(tail)) return e;
  } catch {
    /* read-only */
  }
  return new Error(`${e?.name ?? "Error"}: ${e?.message ?? String(e)}${tail}`, { cause: e });
}

// Runs `fn(app)` with a started program and always stops it.
export async function withApp(opts, fn) {
  const app = await startApp(opts);
  try {
    return await fn(app);
  } catch (e) {
    throw withLog(e, app.log());
  } finally {
    await app.stop();
  }
}
