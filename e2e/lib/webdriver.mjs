// A small WebDriver client over HTTP: the few commands the tests need.
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export class WebDriverError extends Error {
  constructor(status, body) {
    super(`WebDriver ${status}: ${body?.value?.error ?? ""} ${body?.value?.message ?? JSON.stringify(body)}`);
    this.body = body;
  }
}

export class Session {
  constructor(base, id, timeoutMs) {
    this.base = base;
    this.id = id;
    this.timeoutMs = timeoutMs;
  }

  static async create(base, capabilities, timeoutMs) {
    const body = await request(base, "POST", "/session", { capabilities }, timeoutMs);
    return new Session(base, body.value.sessionId, timeoutMs);
  }

  async cmd(method, path, body) {
    const res = await request(this.base, method, `/session/${this.id}${path}`, body, this.timeoutMs);
    return res.value;
  }

  // Runs a script in the page: its return value comes back (JSON-able values only).
  exec(script, ...args) {
    return this.cmd("POST", "/execute/sync", { script, args });
  }
  // The script gets a callback as its last argument.
  execAsync(script, ...args) {
    return this.cmd("POST", "/execute/async", { script, args });
  }
  async find(css) {
    const v = await this.cmd("POST", "/element", { using: "css selector", value: css });
    return v[ELEMENT];
  }
  click(element) {
    return this.cmd("POST", `/element/${element}/click`, {});
  }
  text(element) {
    return this.cmd("GET", `/element/${element}/text`);
  }
  sendKeys(element, text) {
    return this.cmd("POST", `/element/${element}/value`, { text });
  }
  rect() {
    return this.cmd("GET", "/window/rect");
  }
  title() {
    return this.cmd("GET", "/title");
  }
  url() {
    return this.cmd("GET", "/url");
  }
  screenshot() {
    return this.cmd("GET", "/screenshot");
  }
  async delete() {
    await request(this.base, "DELETE", `/session/${this.id}`, undefined, this.timeoutMs).catch(() => {});
  }
}

async function request(base, method, path, body, timeoutMs) {
  let res;
  let text;
  try {
    res = await fetch(base + path, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    text = await res.text();
  } catch (e) {
    if (e?.name !== "TimeoutError") throw e;
    // The time-out's own error has a read-only message: give one that says what hung.
    throw new Error(`WebDriver ${method} ${path}: no answer within ${timeoutMs} ms`, { cause: e });
  }
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    json = { value: { error: "bad answer", message: text } };
  }
  if (!res.ok) throw new WebDriverError(res.status, json);
  return json;
}
