// What the page and the formula worker (formula.worker.ts) send each other; nothing else,
// so that neither bundle takes in the other.
export type FormulaJob = { id: number; tex: string; display: boolean };
// KaTeX's markup for a job, or the text of what it threw.
export type FormulaDone = { id: number; html: string } | { id: number; error: string };
