import { useRef, useState, type InputHTMLAttributes } from "react";

import { useBackend } from "../../boot/BackendProvider";
import { comboboxMove, comboboxOptionId, useActiveOptionInView } from "../../components/combobox";
import { AppIcon } from "../../icons/SourceIcons";
import { appIconCache } from "../../icons/app_icon_cache";
import { useTranslator } from "../../i18n/translate";
import { TextField } from "../row_controls";
import { shownSuggestions, type AppSuggestion } from "./privacy_model";

// The application field with its suggestions (a combobox): the programs open now and those from
// the history, asked for each time the list opens. ArrowUp goes back to no choice, and Escape only
// closes the list, leaving the text and any dialog around it alone.

export interface AppFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange"> {
  value: string;
  onChange: (text: string) => void;
  /** A suggestion picked or, with none picked, the typed text. */
  onAdd: (name: string) => void;
  /** Normalised names already listed; they are not suggested. */
  listed: ReadonlySet<string>;
  invalid?: boolean;
  listId?: string;
}

function readSuggestions(value: unknown): AppSuggestion[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((s): s is Record<string, unknown> => typeof s === "object" && s !== null && typeof (s as Record<string, unknown>).name === "string")
    .map((s) => ({ name: s.name as string, iconId: typeof s.iconId === "string" ? s.iconId : null, open: s.open === true }));
}

export function AppField({ value, onChange, onAdd, listed, invalid = false, listId = "privacy-app-suggestions", disabled, ...rest }: AppFieldProps) {
  const t = useTranslator();
  const bridge = useBackend();
  const [open, setOpen] = useState(false);
  const [all, setAll] = useState<AppSuggestion[]>([]);
  const [active, setActive] = useState(-1);
  const byPointer = useRef(false);
  const serial = useRef(0);
  const list = useRef<HTMLDivElement>(null);

  const groups = shownSuggestions(all, value, listed);
  const shown = [...groups.open, ...groups.history];
  const expanded = open && shown.length > 0;
  const chosen = active >= 0 && active < shown.length ? active : -1;

  const openList = () => {
    setActive(-1);
    if (open) return;
    setOpen(true);
    const mine = ++serial.current;
    bridge.invoke<unknown>("privacy_app_suggestions").then(
      (answer) => {
        if (mine !== serial.current) return;
        setAll(readSuggestions(answer));
        void appIconCache.refresh();
      },
      () => undefined,
    );
  };
  const close = () => {
    setOpen(false);
    setActive(-1);
  };

  useActiveOptionInView(list, listId, chosen, byPointer);

  const add = (name: string) => {
    close();
    onAdd(name);
  };

  const option = (suggestion: AppSuggestion, index: number) => (
    <div
      key={suggestion.name}
      id={comboboxOptionId(listId, index)}
      role="option"
      aria-selected={index === chosen}
      className={index === chosen ? "app-suggestion app-suggestion--active" : "app-suggestion"}
      onPointerMove={() => {
        byPointer.current = true;
        setActive(index);
      }}
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => add(suggestion.name)}
    >
      <AppIcon iconId={suggestion.iconId} name={suggestion.name} size={16} />
      <span>{suggestion.name}</span>
    </div>
  );

  return (
    <div className="app-field">
      <TextField
        {...rest}
        role="combobox"
        aria-expanded={expanded}
        aria-controls={listId}
        aria-autocomplete="list"
        aria-activedescendant={chosen >= 0 ? comboboxOptionId(listId, chosen) : undefined}
        autoComplete="off"
        invalid={invalid}
        disabled={disabled}
        value={value}
        onFocus={openList}
        onBlur={close}
        onChange={(e) => {
          onChange(e.target.value);
          if (!open) openList();
          else setActive(-1);
        }}
        onKeyDown={(e) => {
          if (e.nativeEvent.isComposing) return;
          const moved = comboboxMove(e.key, chosen, shown.length);
          if (moved !== null) {
            e.preventDefault();
            byPointer.current = false;
            if (!open && e.key === "ArrowDown") openList();
            else setActive(moved);
          } else if (e.key === "Enter") {
            e.preventDefault();
            add(chosen >= 0 ? shown[chosen].name : value);
          } else if (e.key === "Escape" && expanded) {
            e.preventDefault();
            e.stopPropagation();
            close();
          }
        }}
      />
      <div ref={list} id={listId} role="listbox" aria-label={t("privacy.appSuggestions")} className="app-suggestions" hidden={!expanded}>
        {groups.open.length > 0 && (
          <div role="group" aria-label={t("privacy.appsOpen")}>
            <div className="app-suggestions__caption" aria-hidden="true">
              {t("privacy.appsOpen")}
            </div>
            {groups.open.map((s, i) => option(s, i))}
          </div>
        )}
        {groups.history.length > 0 && (
          <div role="group" aria-label={t("privacy.appsFromHistory")}>
            <div className="app-suggestions__caption" aria-hidden="true">
              {t("privacy.appsFromHistory")}
            </div>
            {groups.history.map((s, i) => option(s, groups.open.length + i))}
          </div>
        )}
      </div>
    </div>
  );
}
