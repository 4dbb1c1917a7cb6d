// Start-up failures end the process with status 101 and a message on stderr; remote
// control is refused unless asked for.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { BINARY, makeDirs, startApp } from "../lib/app.mjs";

function run(env, ms = 20000) {
  return new Promise((res) => {
    const child = spawn(BINARY, [], { env, stdio: ["ignore", "pipe", "pipe"] });
    let err = "";
    child.stderr.on("data", (d) => (err += d));
    const t = setTimeout(() => child.kill("SIGKILL"), ms);
    child.on("exit", (code, signal) => {
      clearTimeout(t);
      res({ code, signal, err });
    });
  });
}

test("without a display the program stops with status 101", { timeout: 30000 }, async () => {
  const d = makeDirs();
  const r = await run({ PATH: process.env.PATH, HOME: d.home, XDG_CONFIG_HOME: d.config, XDG_DATA_HOME: d.data });
  assert.equal(r.code, 101);
  assert.match(r.err, /^error while running vellora application: .*cannot open display/m);
});

test("without VELLORA_AUTOMATION=1 the program refuses remote control", { timeout: 30000 }, async () => {
  await assert.rejects(startApp({ env: { VELLORA_AUTOMATION: "0" }, timeoutMs: 6000 }));
});
