import { useCallback, useEffect, useId, useMemo, useRef, useState, type Ref } from "react";

import { useBackend } from "../boot/BackendProvider";
import { Button } from "../components/controls";
import { Select } from "../components/Select";
import { ErrorHelpButton } from "../help/help_elements";
import { useTranslator } from "../i18n/translate";
import {
  findSavedMonitor,
  monitorNames,
  monitorSelectValue,
  type MonitorChoice,
  type MonitorEntry,
  type MonitorSelection,
  type SavedMonitor,
} from "./placement_model";

// The monitor a window opens on: with the active window, with the mouse, the main display, or a
// monitor of its own; free placement where the window was placed freely. The list of monitors is
// asked again whenever the window gets the focus, because monitors come and go.

export interface PlacementMonitorSelectProps {
  value: MonitorSelection | null;
  offerFree: boolean;
  disabled?: boolean;
  /** The tooltip, for instance why the choice is off. */
  title?: string;
  onChange: (monitor: MonitorChoice, fixedMonitor: SavedMonitor | null) => void;
  onOpenChange?: (open: boolean, select: HTMLSelectElement) => void;
  selectRef?: Ref<HTMLSelectElement>;
  className?: string;
  /** As wide as its place, the chosen name shortened, rather than as wide as the widest name. */
  fitted?: boolean;
}

export function useMonitorList(): { monitors: MonitorEntry[] | null; failed: boolean; reload: () => void } {
  const bridge = useBackend();
  const [monitors, setMonitors] = useState<MonitorEntry[] | null>(null);
  const [failed, setFailed] = useState(false);
  const request = useRef(0);
  const reload = useCallback(() => {
    const mine = ++request.current;
    bridge.invoke<MonitorEntry[]>("monitor_list").then(
      (list) => {
        if (mine !== request.current) return;
        setMonitors(Array.isArray(list) ? list : []);
        setFailed(false);
      },
      () => mine === request.current && setFailed(true),
    );
  }, [bridge]);
  useEffect(() => {
    reload();
    window.addEventListener("focus", reload);
    return () => {
      window.removeEventListener("focus", reload);
      request.current += 1;
    };
  }, [reload]);
  return { monitors, failed, reload };
}

export function PlacementMonitorSelect({ value, offerFree, disabled = false, title, onChange, onOpenChange, selectRef, className, fitted }: PlacementMonitorSelectProps) {
  const t = useTranslator();
  const id = useId();
  const { monitors, failed, reload } = useMonitorList();
  const list = useMemo(() => monitors ?? [], [monitors]);
  const names = useMemo(() => monitorNames(list, t), [list, t]);
  const selection: MonitorSelection = value ?? { monitor: "activeWindow", fixedMonitor: null };
  const saved = selection.fixedMonitor;
  const found = findSavedMonitor(list, saved);
  const shown = monitorSelectValue(selection, list, offerFree);

  const choose = (picked: string) => {
    if (picked.startsWith("fixed:")) {
      const monitorId = picked.slice(6);
      const monitor = list.find((m) => m.id === monitorId);
      if (monitor) onChange("fixed", { id: monitor.id, name: monitor.name, internal: monitor.internal });
      else if (saved) onChange("fixed", saved);
      return;
    }
    onChange(picked as MonitorChoice, saved);
  };

  return (
    <div className={["monitor-select", className].filter(Boolean).join(" ")}>
      <label className="monitor-select__label" htmlFor={id}>
        {t("general.monitor.label")}
      </label>
      <Select inline={!fitted} fitted={fitted} className={fitted ? "field--shrinks" : undefined} id={id} ref={selectRef} value={shown} disabled={disabled} title={title} onOpenChange={onOpenChange} onChange={(e) => choose(e.target.value)}>
        {offerFree && <option value="free">{t("general.monitor.free")}</option>}
        <option value="activeWindow">{t("general.monitor.activeWindow")}</option>
        <option value="cursor">{t("general.monitor.cursor")}</option>
        <option value="primary">{t("general.monitor.primary")}</option>
        <optgroup label={t("general.monitor.fixedGroup")}>
          {list.map((m) => (
            <option key={m.id} value={`fixed:${m.id}`}>
              {names.get(m.id)}
            </option>
          ))}
          {saved && !found && (
            <option value={`fixed:${saved.id}`}>{monitors === null ? saved.name : t("general.monitor.disconnected", { name: saved.name })}</option>
          )}
        </optgroup>
      </Select>
      {failed && (
        <div className="monitor-select__error" role="alert">
          <span>{t("general.monitor.loadFailed")}</span>
          <ErrorHelpButton mark="popup-position" />
          <Button variant="subtle" size={26} accent onClick={reload}>
            {t("general.monitor.retry")}
          </Button>
        </div>
      )}
    </div>
  );
}
