// The views that plug into the App. The App draws a slot only when it is filled, and a
// shortcut whose view is missing is left alone; every slot is filled now.
export { default as CommandPalette } from "../components/CommandPalette";
export { default as FindBar } from "../components/FindBar";
export { default as ShortcutHelp } from "../components/ShortcutHelp";
export { default as KnowledgeGraph } from "../components/KnowledgeGraphView";
export { default as SettingsView } from "../components/SettingsView";
export { default as GlobalSearchView } from "../components/GlobalSearchView";
export { default as GitPanel } from "../components/GitPanel";
export { default as GitActionsDialog } from "../components/GitActionsDialog";
export { default as UpdateDialog } from "../components/UpdateDialog";
