import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  // Relative asset URLs: the page is served from the program's own store.
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
  },
  // The diagram document's script is built as a worker is, apart from the app's bundle
  // (see lib/diagrams.ts): ES modules, so that Mermaid's diagram kinds still load on demand.
  worker: { format: "es" },
  test: {
    environment: "jsdom",
    include: ["test/**/*.test.ts", "test/**/*.test.tsx"],
    // The seeded property tests render math and diagrams in jsdom: a loaded machine takes
    // several times the 5 s default for them.
    testTimeout: 30000,
  },
});
