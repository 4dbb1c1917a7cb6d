// Start-up benchmark: time from exec to the page's first answered command, and memory
// (proportional set size summed over the program and WebKit's web and network
// processes, with the page loaded), for Vellora and for the floor, the smallest WebKitGTK
// program loading an empty page from memory, drawn the way Vellora's compositing policy
// chooses for this display (asked once, before the timed runs). Both run in the same
// Xvfb, alternately.
// Also prints the size of the page's entry script, the one script the first screen loads.
//   node bench/startup.mjs [runs] [program]   (program: build/vellora unless given)
import { execFileSync, spawn } from "node:child_process";
import { brotliCompressSync } from "node:zlib";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { startDisplay, makeDirs, sleep } from "../e2e/lib/app.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const runs = Number(process.argv[2] ?? 5);
const program = resolve(process.argv[3] ?? join(root, "build/vellora"));
const floorProgram = join(root, "build/bench/startup_floor");
let compositing = "on";
const programs = {
  vellora: (ready) => [program, [], { VELLORA_BENCH_READY_FILE: ready }],
  floor: (ready) => [floorProgram, [ready, compositing], {}],
};

function descendants(pid) {
  const parent = new Map();
  for (const d of readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      parent.set(Number(d), ppid);
    } catch {
      /* gone */
    }
  }
  const out = [pid];
  for (let i = 0; i < out.length; i++) for (const [p, pp] of parent) if (pp === out[i]) out.push(p);
  return out;
}

function pssKiB(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

function environment(dirs, display, extra = {}) {
  return {
    PATH: process.env.PATH, HOME: dirs.home, XDG_CONFIG_HOME: dirs.config, XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache, XDG_RUNTIME_DIR: dirs.runtime, DISPLAY: display,
    GSETTINGS_BACKEND: "memory", NO_AT_BRIDGE: "1", DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(dirs.root, "no-bus")}`,
    ...(process.env.VELLORA_COMPOSITING ? { VELLORA_COMPOSITING: process.env.VELLORA_COMPOSITING } : {}),
    ...extra,
  };
}

// What Vellora's policy chooses on this display ("on" or "off"), with the renderer's name.
function compositingHere(display) {
  const dirs = makeDirs();
  try {
    return execFileSync(floorProgram, ["--compositing"], { env: environment(dirs, display), encoding: "utf8" }).trim();
  } finally {
    rmSync(dirs.root, { recursive: true, force: true });
  }
}

async function once(name, display) {
  const dirs = makeDirs();
  const ready = join(dirs.root, "ready");
  const [bin, args, extra] = programs[name](ready);
  const env = environment(dirs, display, extra);
  const start = Date.now();
  const child = spawn(bin, args, { env, cwd: dirs.work, stdio: "ignore", detached: true });
  try {
    for (let i = 0; !existsSync(ready) || !readFileSync(ready, "utf8").trim(); i++) {
      if (i > 600) throw new Error(`${name}: no answered command within 30 s`);
      await sleep(50);
    }
    const ms = Number(readFileSync(ready, "utf8").trim()) - start;
    await sleep(1500); // let the page settle before memory is read
    const procs = descendants(child.pid);
    const kib = procs.reduce((s, p) => s + pssKiB(p), 0);
    return { ms, mib: kib / 1024, procs: procs.length };
  } finally {
    try { process.kill(-child.pid, "SIGKILL"); } catch { /* gone */ }
    await sleep(200);
    rmSync(dirs.root, { recursive: true, force: true });
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const logDir = mkdtempSync(join(tmpdir(), "vellora-bench-"));
const x = await startDisplay(join(logDir, "xvfb.log"));
try {
  const policy = compositingHere(x.display);
  compositing = policy.split(" ")[0];
  const results = { vellora: [], floor: [] };
  await once("floor", x.display); // warm the file cache for both
  await once("vellora", x.display);
  for (let i = 0; i < runs; i++) for (const name of ["floor", "vellora"]) results[name].push(await once(name, x.display));
  const row = (name) => {
    const r = results[name];
    return { ms: median(r.map((v) => v.ms)), mib: median(r.map((v) => v.mib)), procs: median(r.map((v) => v.procs)) };
  };
  const v = row("vellora");
  const f = row("floor");
  console.log(`startup (median of ${runs}), compositing ${policy}, the floor drawn the same way:`);
  console.log(`  floor   ${f.ms.toFixed(0).padStart(6)} ms  ${f.mib.toFixed(1).padStart(7)} MiB PSS (${f.procs} processes)`);
  console.log(`  vellora ${v.ms.toFixed(0).padStart(6)} ms  ${v.mib.toFixed(1).padStart(7)} MiB PSS (${v.procs} processes)`);
  console.log(`  ratio   time ${(v.ms / f.ms).toFixed(2)}x  memory ${(v.mib / f.mib).toFixed(2)}x  (goal: within 1.3x)`);
  const dist = join(root, "build/page-dist");
  const entry = /<script type="module"[^>]*src="\.\/([^"]+)"/.exec(readFileSync(join(dist, "index.html"), "utf8"))?.[1];
  if (entry) {
    const bytes = readFileSync(join(dist, entry));
    console.log(`  entry script of build/page-dist: ${bytes.length} bytes, ${brotliCompressSync(bytes).length} compressed`);
  }
} finally {
  await x.stop();
  rmSync(logDir, { recursive: true, force: true });
}
