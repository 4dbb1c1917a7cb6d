import { describe, expect, it } from "vitest";
import { invoke } from "../src/platform";

describe("platform bridge", () => {
  it("rejects clearly when the bridge is missing", () => {
    expect(() => invoke("parse_markdown", { content: "" })).toThrow("Vellora bridge is not available");
  });
});
