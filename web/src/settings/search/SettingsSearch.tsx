import { createContext, useContext, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";

import { useBackend } from "../../boot/BackendProvider";
import { Kbd } from "../../components/controls";
import { FilesIcon, MagnifierIcon, PictureIcon, ReturnIcon, SparklesIcon, TextIcon } from "../../components/icons";
import type { SettingsSection } from "../../help/help_marks";
import { useTranslator, type Translator } from "../../i18n/translate";
import { useCapabilities, windowsFeatures } from "../capabilities";
import { useSettingsView } from "../SettingsProvider";
import { kSectionIcons } from "../SettingsNav";
import { cachedTransformList, loadTransformList, type TransformEntry } from "../transform_list";
import { excludedAppNames, excludedSiteNames, kCommonEntries, searchableEntries, type EntryIcon, type SearchEntry } from "./search_index";
import { prepareEntries, searchPrepared, startGroups, type ResultGroup, type Scored } from "./search_rank";
import { startJump } from "./search_jump";
import { readRecentPicks, rememberPick } from "./recent_picks";
import "./settings_search.css";

// The settings search: Ctrl+F or a page head's button opens a dialog that finds any setting in
// either language; a pick opens its section and jumps to it.

interface SearchOpener {
  open(from?: HTMLElement | null): void;
}

const SearchContext = createContext<SearchOpener | null>(null);

export function useSettingsSearch(): SearchOpener | null {
  return useContext(SearchContext);
}

export interface SettingsSearchProps {
  section: SettingsSection;
  available: (section: SettingsSection) => boolean;
  onSection: (section: SettingsSection) => void;
  children?: ReactNode;
}

interface Jump {
  section: SettingsSection;
  target: string;
  alternatives: string[];
}

const kEntryIcons: Record<EntryIcon, (p: { size?: number }) => ReactNode> = { text: TextIcon, image: PictureIcon, files: FilesIcon, nothing: SparklesIcon };

export function SettingsSearch({ section, available, onSection, children }: SettingsSearchProps) {
  const [open, setOpen] = useState(false);
  const [jump, setJump] = useState<Jump | null>(null);
  const opener = useRef<HTMLElement | null>(null);

  const context = useMemo<SearchOpener>(
    () => ({
      open: (from) => {
        opener.current = from ?? document.querySelector<HTMLElement>(".settings-content .settings-search-button");
        setOpen(true);
      },
    }),
    [],
  );

  // Ctrl+F anywhere, unless something took the key or a dialog is open.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || e.code !== "KeyF" || !e.ctrlKey || e.altKey || e.shiftKey || e.metaKey) return;
      if (document.querySelector('[role="dialog"]')) return;
      e.preventDefault();
      context.open();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [context]);

  // The jump runs once the section's page is drawn; a new jump or another section ends it.
  useEffect(() => {
    if (!jump || jump.section !== section) return;
    return startJump(() => document.querySelector<HTMLElement>(".settings-content"), jump.target, jump.alternatives);
  }, [jump, section]);

  const pick = (entry: SearchEntry) => {
    rememberPick(entry.id);
    setOpen(false);
    if (entry.section !== section) onSection(entry.section);
    setJump({ section: entry.section, target: entry.anchor ?? entry.id, alternatives: entry.fallback ? [entry.fallback] : [] });
  };

  const close = () => {
    setOpen(false);
    const back = opener.current?.isConnected ? opener.current : document.querySelector<HTMLElement>(".settings-content .settings-search-button");
    back?.focus({ preventScroll: true });
  };

  return (
    <SearchContext.Provider value={context}>
      {children}
      {open && <SearchDialog available={available} onPick={pick} onClose={close} />}
    </SearchContext.Provider>
  );
}

function useSearchable(available: (section: SettingsSection) => boolean): SearchEntry[] {
  const bridge = useBackend();
  const { view } = useSettingsView();
  const [transforms, setTransforms] = useState<TransformEntry[] | undefined>(() => cachedTransformList(bridge));
  useEffect(() => {
    if (transforms) return;
    let live = true;
    loadTransformList(bridge).then(
      (list) => live && setTransforms(list),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [bridge, transforms]);
  const settings = view?.settings;
  const templates = view?.ruleTemplates;
  const systemBackdrop = view?.systemBackdrop === true;
  const windows = windowsFeatures(useCapabilities());
  return useMemo(() => {
    const templateIds = Array.isArray(templates) ? templates.flatMap((t) => (typeof t?.id === "string" ? [t.id as string] : [])) : [];
    return searchableEntries(
      { transforms, templates: templateIds, apps: excludedAppNames(settings?.excludedApps), sites: excludedSiteNames(settings?.excludedSites) },
      { available, systemBackdrop, windowsFeatures: windows },
    );
  }, [transforms, templates, settings?.excludedApps, settings?.excludedSites, available, systemBackdrop, windows]);
}

function placeOf(entry: SearchEntry, t: Translator): string {
  const page = t(`settings.tab.${entry.section}`);
  return entry.within ? `${page} › ${t(entry.within)}` : page;
}

function Highlighted({ text, ranges }: { text: string; ranges: Scored["highlights"] }) {
  const parts: ReactNode[] = [];
  let at = 0;
  for (const [start, end] of ranges) {
    if (start > at) parts.push(text.slice(at, start));
    parts.push(<b key={start}>{text.slice(start, end)}</b>);
    at = end;
  }
  if (at < text.length) parts.push(text.slice(at));
  return <>{parts}</>;
}

interface SearchDialogProps {
  available: (section: SettingsSection) => boolean;
  onPick: (entry: SearchEntry) => void;
  onClose: () => void;
}

function SearchDialog({ available, onPick, onClose }: SearchDialogProps) {
  const t = useTranslator();
  const entries = useSearchable(available);
  const prepared = useMemo(() => prepareEntries(entries, t.lang), [entries, t.lang]);
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const [recent] = useState(readRecentPicks);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const keyMoved = useRef(false);
  const ids = useId();

  const groups: ResultGroup[] = useMemo(
    () => (query.trim() === "" ? startGroups(prepared, recent, kCommonEntries) : searchPrepared(prepared, query)),
    [prepared, query, recent],
  );
  const items = groups.flatMap((group) => group.items);
  const current = Math.min(active, Math.max(0, items.length - 1));
  const optionId = (index: number) => `${ids}-option-${index}`;

  useLayoutEffect(() => input.current?.focus({ preventScroll: true }), []);

  useLayoutEffect(() => {
    if (!keyMoved.current) return;
    keyMoved.current = false;
    const option = list.current?.querySelector<HTMLElement>(`#${CSS.escape(optionId(current))}`);
    const group = option?.closest(".settings-search__group");
    const first = group?.querySelector(".settings-search__option") === option;
    (first ? group?.querySelector<HTMLElement>(".settings-search__caption") : option)?.scrollIntoView({ block: "nearest" });
  });

  const move = (step: number) => {
    if (items.length === 0) return;
    keyMoved.current = true;
    setActive((current + step + items.length) % items.length);
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      onClose();
    } else if (e.key === "Tab") {
      e.preventDefault();
      input.current?.focus();
    } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      move(e.key === "ArrowDown" ? 1 : -1);
    } else if (e.key === "Enter") {
      e.preventDefault();
      if (items[current]) onPick(items[current].prepared.entry);
    } else if (e.code === "KeyF" && e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) {
      e.preventDefault();
      input.current?.select();
    }
  };

  let index = -1;
  const captionOf = (key: ResultGroup["key"]) =>
    key === "recent" ? t("settings.search.recent") : key === "common" ? t("settings.search.common") : t(`settings.tab.${key}`);
  return (
    <div
      className="settings-search-smoke"
      onMouseDown={(e) => {
        if (e.target !== e.currentTarget) return;
        e.preventDefault();
        onClose();
      }}
    >
      <div className="dialog settings-search" role="dialog" aria-modal="true" aria-label={t("settings.search.label")} onKeyDown={onKeyDown}>
        <div className="settings-search__field">
          <MagnifierIcon size={16} />
          <input
            ref={input}
            className="settings-search__input"
            role="combobox"
            aria-expanded={items.length > 0}
            aria-controls={`${ids}-list`}
            aria-autocomplete="list"
            aria-activedescendant={items.length > 0 ? optionId(current) : undefined}
            aria-label={t("settings.search.label")}
            placeholder={t("settings.search.label")}
            autoComplete="off"
            spellCheck={false}
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setActive(0);
            }}
          />
          <Kbd>Esc</Kbd>
        </div>
        <div ref={list} className="settings-search__list" id={`${ids}-list`} role="listbox" aria-label={t("settings.search.label")}>
          {groups.map((group) => (
            <div key={group.key} className="settings-search__group" role="group" aria-labelledby={`${ids}-caption-${group.key}`}>
              <div className="settings-search__caption" id={`${ids}-caption-${group.key}`} role="presentation">
                {captionOf(group.key)}
              </div>
              {group.items.map((item) => {
                index += 1;
                const mine = index;
                const entry = item.prepared.entry;
                const Icon = entry.icon ? kEntryIcons[entry.icon] : kSectionIcons[entry.section];
                const place = placeOf(entry, t);
                const isActive = mine === current;
                return (
                  <div
                    key={entry.id}
                    id={optionId(mine)}
                    role="option"
                    aria-selected={isActive}
                    aria-label={`${item.prepared.title}, ${place}`}
                    className={isActive ? "settings-search__option settings-search__option--active" : "settings-search__option"}
                    onMouseMove={() => mine !== current && setActive(mine)}
                    onMouseDown={(e) => e.preventDefault()}
                    onClick={() => onPick(entry)}
                  >
                    <Icon size={16} />
                    <span className="settings-search__title">
                      <Highlighted text={item.prepared.title} ranges={item.highlights} />
                    </span>
                    <span className="settings-search__place"> — {place}</span>
                    {isActive && <ReturnIcon size={14} className="settings-search__arrow" />}
                  </div>
                );
              })}
            </div>
          ))}
        </div>
        {items.length === 0 && (
          <div className="settings-search__empty" role="status">
            {t("settings.search.noMatch")}
          </div>
        )}
        <div className="sr-only" role="status" aria-live="polite">
          {query.trim() !== "" && items.length > 0 ? (items.length === 1 ? t("popup.announce.resultsOne") : t("popup.announce.results", { count: items.length })) : ""}
        </div>
        <div className="settings-search__footer" aria-hidden="true">
          <span>
            <Kbd>↑</Kbd> <Kbd>↓</Kbd> {t("settings.search.navigate")}
          </span>
          <span>
            <Kbd>↵</Kbd> {t("settings.search.select")}
          </span>
          <span>
            <Kbd>Esc</Kbd> {t("settings.search.close")}
          </span>
        </div>
      </div>
    </div>
  );
}
