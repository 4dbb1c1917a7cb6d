// The Global Search tab's results: one search per pause in typing (lib/globalSearch's
// runner), the searching flag, and which hit is selected. The view keeps the field's text.
import { SearchRunner, type SearchOutcome, type SearchResult } from "../lib/globalSearch";
import { invoke as platformInvoke, type Invoke } from "../platform";
import { Store } from "./store";

export type GlobalSearchState = { results: SearchResult[]; searching: boolean; selected: number };

export class GlobalSearchStore extends Store<GlobalSearchState> {
  private runner: SearchRunner;

  constructor(deps: { invoke?: Invoke; delayMs?: number } = {}) {
    super({ results: [], searching: false, selected: 0 });
    const invoke = deps.invoke ?? platformInvoke;
    this.runner = new SearchRunner((paths, query) => invoke("search_workspace", { paths, query }), this.apply, deps.delayMs);
  }

  // A new list selects its first hit.
  private apply = ({ results, searching }: SearchOutcome): void => {
    if (results) this.setState({ results, searching, selected: 0 });
    else if (searching !== this.state.searching) this.setState({ ...this.state, searching });
  };

  // The query or the files changed: the run before is cancelled.
  search = (query: string, paths: string[]): void => this.runner.query(query, paths);

  cancel = (): void => this.runner.cancel();

  select = (index: number): void => {
    if (index !== this.state.selected) this.setState({ ...this.state, selected: index });
  };

  // The next or the previous hit, stopping at the ends.
  step = (by: 1 | -1): void => {
    const { selected, results } = this.state;
    this.select(by > 0 ? Math.min(selected + 1, Math.max(results.length - 1, 0)) : Math.max(selected - 1, 0));
  };

  // The hit Enter opens; null without results.
  chosen = (): SearchResult | null => {
    const { selected, results } = this.state;
    return results.length > 0 ? results[Math.min(selected, results.length - 1)] : null;
  };
}
