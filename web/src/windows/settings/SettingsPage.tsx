import type { Bridge } from "../../bridge";
import { MainWindow } from "./MainWindow";

// The page of the window labelled "settings": the main window.
export function SettingsPage(_: { bridge: Bridge }) {
  return <MainWindow />;
}
