// The views that later parts of the page provide. Each slot is null until its view
// exists; the App draws a slot only when it is filled, and a shortcut whose view is
// missing is left alone.
import type { ComponentType } from "react";
import UpdateDialogView from "../components/UpdateDialog";
import type {
  CommandPaletteProps,
  FindBarProps,
  GitActionsDialogProps,
  GitPanelProps,
  GlobalSearchViewProps,
  KnowledgeGraphProps,
  SettingsViewProps,
  ShortcutHelpProps,
  UpdateDialogProps,
} from "./types";

type Slot<P> = ComponentType<P> | null;

export const CommandPalette = null as Slot<CommandPaletteProps>;
export const FindBar = null as Slot<FindBarProps>;
export const ShortcutHelp = null as Slot<ShortcutHelpProps>;
export const KnowledgeGraph = null as Slot<KnowledgeGraphProps>;
export const SettingsView = null as Slot<SettingsViewProps>;
export const GlobalSearchView = null as Slot<GlobalSearchViewProps>;
export const GitPanel = null as Slot<GitPanelProps>;
export const GitActionsDialog = null as Slot<GitActionsDialogProps>;
export const UpdateDialog: Slot<UpdateDialogProps> = UpdateDialogView;
