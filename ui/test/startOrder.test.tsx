// The page's first calls to the core, with a restored note: the core answers its commands
// one at a time in arrival order, so what the first screen waits for must be asked first.
import { afterEach, beforeEach, expect, it } from "vitest";
import App from "../src/App";
import { KEYS } from "../src/state/storage";
import { makeFileTab } from "../src/state/tabRecord";
import { mount, type Mounted } from "./render";

let sent: string[];
let app: Mounted | null = null;

beforeEach(() => {
  sent = [];
  localStorage.clear();
  localStorage.setItem(KEYS.openFiles, JSON.stringify([makeFileTab("/notes/a.md", "# A\n\ntext")]));
  localStorage.setItem(KEYS.activeFileIndex, "0");
  localStorage.setItem(KEYS.showWelcome, "false");
  window.__VELLORA__ = {
    // Nothing is answered: only the order of asking counts here.
    invoke: (name) => {
      sent.push(name);
      return new Promise(() => {});
    },
    listen: () => new Promise(() => {}),
    onCloseRequested: () => () => {},
  };
});

afterEach(() => {
  app?.unmount();
  app = null;
  localStorage.clear();
  delete window.__VELLORA__;
});

it("asks for the note's preview and the settings file before any Git query", () => {
  app = mount(<App />);
  const commands = sent.filter((n) => !n.startsWith("plugin:"));
  const firstGit = commands.findIndex((n) => n.startsWith("git_"));
  expect(firstGit).toBeGreaterThanOrEqual(0);
  expect(commands.indexOf("parse_markdown")).toBeGreaterThanOrEqual(0);
  expect(commands.indexOf("parse_markdown")).toBeLessThan(firstGit);
  expect(commands.indexOf("load_user_settings")).toBeGreaterThanOrEqual(0);
  expect(commands.indexOf("load_user_settings")).toBeLessThan(firstGit);
});
