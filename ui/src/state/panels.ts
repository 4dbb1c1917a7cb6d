// Which overlays and side panels are open: the command palette, the shortcut sheet, the
// find bar (with its text and current match), the knowledge graph, the Git panel and the
// update dialog, and whether an update is known to be available.
import { nextMatchIndex, prevMatchIndex } from "../lib/findNav";
import { Store } from "./store";

export type PanelsState = {
  paletteOpen: boolean;
  helpOpen: boolean;
  findVisible: boolean;
  findTerm: string;
  findIndex: number;
  graphShown: boolean;
  gitPanelShown: boolean;
  gitPanelWidth: number;
  updateOpen: boolean;
  updateAvailable: boolean;
};

export const initialPanels: PanelsState = {
  paletteOpen: false,
  helpOpen: false,
  findVisible: false,
  findTerm: "",
  findIndex: -1,
  graphShown: false,
  gitPanelShown: false,
  gitPanelWidth: 320,
  updateOpen: false,
  updateAvailable: false,
};

export class PanelsStore extends Store<PanelsState> {
  constructor() {
    super(initialPanels);
  }

  get = (): PanelsState => this.state;

  set = (patch: Partial<PanelsState>): void => {
    const s = this.state;
    if ((Object.keys(patch) as (keyof PanelsState)[]).every((k) => s[k] === patch[k])) return;
    this.setState({ ...s, ...patch });
  };

  openFind = (): void => this.set({ findTerm: "", findVisible: true });
  closeFind = (): void => this.set({ findVisible: false, findTerm: "" });
  // Steps through `count` matches, wrapping at both ends.
  stepFind = (count: number, by: 1 | -1): void => {
    const i = this.state.findIndex;
    this.set({ findIndex: by === 1 ? nextMatchIndex(i, count) : prevMatchIndex(i, count) });
  };

  toggleGraph = (): void => this.set({ graphShown: !this.state.graphShown });
  toggleGitPanel = (): void => this.set({ gitPanelShown: !this.state.gitPanelShown });
  resizeGitPanel = (d: number): void =>
    this.set({ gitPanelWidth: Math.min(800, Math.max(200, this.state.gitPanelWidth - d)) });

  // Escape closes the topmost of the sheet, the palette, zen mode and the find bar; false
  // when none was open (the key then goes on to the focused element).
  escape = (zenMode: boolean, leaveZen: () => void): boolean => {
    const s = this.state;
    if (s.helpOpen) this.set({ helpOpen: false });
    else if (s.paletteOpen) this.set({ paletteOpen: false });
    else if (zenMode) leaveZen();
    else if (s.findVisible) this.set({ findVisible: false });
    else return false;
    return true;
  };
}
