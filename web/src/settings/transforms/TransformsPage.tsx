import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";

import { useBackend } from "../../boot/BackendProvider";
import { Banner, Button } from "../../components/controls";
import { BoltIcon, FilesIcon, PictureIcon, PinIcon, SparklesIcon, TextIcon, ChevronIcon } from "../../components/icons";
import { SearchHelpLabel } from "../../help/help_elements";
import { useTranslator, type TextKey } from "../../i18n/translate";
import { chordLabel, resolveKeyBindings } from "../../keys/key_names";
import { MenuRowCard } from "../../menu/MenuRowCard";
import type { MenuItem } from "../../menu/menu_model";
import { Expander, TextField, ToggleSwitch } from "../row_controls";
import type { SectionPageProps } from "../SettingsView";
import { SettingsPageHead } from "../SettingsPageHead";
import { useSettingsView } from "../SettingsProvider";
import { cachedTransformList, loadTransformList, transformExample, transformName, type TransformEntry } from "../transform_list";
import { groupTransforms, movePinned, quickTransforms, setShown, stringList, togglePinned, type Kind, type Lists } from "./transforms_model";
import "./transforms.css";

// Which transforms the popup's menu shows, which are pinned on top and in what order, and each
// clip kind's quick transform. Lists are saved through the settings store, whose values show at
// once; the quick transform goes through its own command, so its wish is kept here until the
// stored map changes.

const kKindIcons: Record<Kind, (size: number) => ReactNode> = {
  text: (size) => <TextIcon size={size} />,
  image: (size) => <PictureIcon size={size} />,
  files: (size) => <FilesIcon size={size} />,
  nothing: (size) => <SparklesIcon size={size} />,
};

const kindIcon = (input: string, size = 16) => (kKindIcons[input as Kind] ?? kKindIcons.text)(size);

type LoadState = "loading" | "failed" | "done";

/** The catalogue with its load state; a retry loads again (the cache keeps successes only). */
function useCatalogue() {
  const bridge = useBackend();
  const [list, setList] = useState<TransformEntry[]>(() => cachedTransformList(bridge) ?? []);
  const [state, setState] = useState<LoadState>(() => (cachedTransformList(bridge) ? "done" : "loading"));
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (cachedTransformList(bridge)) return;
    let live = true;
    setState("loading");
    loadTransformList(bridge).then(
      (loaded) => {
        if (!live) return;
        setList(loaded);
        setState("done");
      },
      () => live && setState("failed"),
    );
    return () => {
      live = false;
    };
  }, [bridge, attempt]);
  return { list, state, retry: useCallback(() => setAttempt((n) => n + 1), []) };
}

export function TransformsPage(_: SectionPageProps) {
  const t = useTranslator();
  const bridge = useBackend();
  const { view, update } = useSettingsView();
  const { list, state, retry } = useCatalogue();
  const settings = view?.settings ?? {};
  const [filter, setFilter] = useState("");
  const [folded, setFolded] = useState<ReadonlySet<Kind>>(() => new Set());
  const storedQuick = useMemo(() => quickTransforms(settings.quickTransforms), [settings.quickTransforms]);
  const [quickWish, setQuickWish] = useState<{ kind: string; id: string } | null>(null);
  useEffect(() => setQuickWish(null), [settings.quickTransforms]);

  const lists: Lists = { hidden: stringList(settings.hiddenTransforms), pinned: stringList(settings.pinnedTransforms) };
  const hidden = new Set(lists.hidden);
  const quick = quickWish ? { ...storedQuick, [quickWish.kind]: quickWish.id } : storedQuick;
  const keyText = chordLabel(resolveKeyBindings(settings.keybindings as Record<string, unknown> | undefined).pastePlain, t);
  const query = filter.trim();

  const save = (next: Lists) => {
    const change: Record<string, unknown> = {};
    if (next.hidden.join("\n") !== lists.hidden.join("\n")) change.hiddenTransforms = next.hidden;
    if (next.pinned.join("\n") !== lists.pinned.join("\n")) change.pinnedTransforms = next.pinned;
    if (Object.keys(change).length > 0) void update(change);
  };
  const setQuick = (entry: TransformEntry) => {
    if (quick[entry.input] === entry.id) return;
    setQuickWish({ kind: entry.input, id: entry.id });
    bridge.invoke("transform_quick_set", { kind: entry.input, id: entry.id }).catch(() => setQuickWish((wish) => (wish?.id === entry.id ? null : wish)));
  };

  const groups = useMemo(() => groupTransforms(list, filter, t), [list, filter, t]);
  const matched = new Set(groups.flatMap((g) => g.sections.flatMap((s) => s.transforms.map((e) => e.id))));
  const byId = new Map(list.map((e) => [e.id, e]));
  const pinnedRows = lists.pinned.filter((id) => byId.has(id) && (query === "" || matched.has(id)));
  const shownCount = list.filter((e) => !hidden.has(e.id)).length;

  const quickable = (entry: TransformEntry) => entry.input === "text" || entry.input === "image" || entry.input === "files";

  const quickButton = (entry: TransformEntry, name: string) => {
    if (!quickable(entry)) return null;
    const isQuick = quick[entry.input] === entry.id;
    const off = hidden.has(entry.id);
    if (off && !isQuick) return <span className="transforms-slot" aria-hidden="true" />;
    const tip = off ? t("transforms.quickOff", { key: keyText }) : isQuick || !quick[entry.input] ? t("transform.quickKey", { key: keyText }) : t("transforms.quickReplace");
    return (
      <Button
        variant="icon"
        size={28}
        className={isQuick ? "transforms-quick transforms-quick--on" : "transforms-quick"}
        aria-pressed={isQuick}
        aria-label={t("transform.quickFor", { name })}
        title={tip}
        data-search-skip=""
        onClick={() => !off && setQuick(entry)}
        aria-disabled={off ? true : undefined}
      >
        <BoltIcon size={14} className={isQuick ? "icon--filled" : undefined} />
      </Button>
    );
  };

  const pinButton = (entry: TransformEntry, name: string) => {
    const pinned = lists.pinned.includes(entry.id);
    const off = hidden.has(entry.id);
    return (
      <Button
        variant="icon"
        size={28}
        className={pinned ? "transforms-pin transforms-pin--on" : "transforms-pin"}
        aria-pressed={pinned}
        aria-label={t(pinned ? "transforms.unpin" : "transforms.pin", { name })}
        aria-disabled={off ? true : undefined}
        title={off ? t("transforms.pinOff") : t(pinned ? "transforms.unpinTitle" : "transforms.pinTitle")}
        data-search-skip=""
        onClick={() => !off && save(togglePinned(lists, entry.id))}
      >
        <PinIcon size={14} filled={pinned} />
      </Button>
    );
  };

  const rowMenu = (entry: TransformEntry): MenuItem[] => {
    const off = hidden.has(entry.id);
    const items: MenuItem[] = [
      { id: "show", label: t("transforms.showInPopup"), checked: !off },
      { id: "pin", label: t("transforms.pinned"), checked: lists.pinned.includes(entry.id), disabled: off, hint: off ? t("transforms.pinOff") : undefined },
    ];
    if (quickable(entry)) {
      const isQuick = quick[entry.input] === entry.id;
      items.push({
        id: "quick",
        label: t("transforms.quick"),
        checked: isQuick,
        disabled: off,
        hint: off ? (isQuick ? t("transforms.quickOff", { key: keyText }) : t("transforms.quickTurnOn")) : undefined,
      });
    }
    return items;
  };
  const pickRow = (entry: TransformEntry, id: string) => {
    if (id === "show") save(setShown(lists, entry.id, hidden.has(entry.id)));
    else if (id === "pin") save(togglePinned(lists, entry.id));
    else if (id === "quick") setQuick(entry);
  };

  const move = (id: string, step: -1 | 1) => void update({ pinnedTransforms: movePinned(lists.pinned, pinnedRows, id, step) });

  const typeFilter = (text: string) => {
    setFilter(text);
    if (text.trim() !== "") setFolded(new Set());
  };

  return (
    <section className="settings-page transforms-page" aria-labelledby="transforms-page-title">
      <SettingsPageHead title={<span id="transforms-page-title">{t("settings.tab.transforms")}</span>} />
      <h2 className="section-title section-title--solo" data-search-id="transforms.title">
        <SearchHelpLabel searchId="transforms.title">{t("transforms.title")}</SearchHelpLabel>
      </h2>
      <TextField
        className="transforms-search"
        type="search"
        data-search-id="transforms.filter"
        data-search-clear=""
        placeholder={t("transform.filter")}
        aria-label={t("transform.filter")}
        value={filter}
        onChange={(e) => typeFilter(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape" && filter !== "") {
            e.preventDefault();
            e.stopPropagation();
            typeFilter("");
          }
        }}
      />

      {state === "loading" && (
        <div role="status" className="transforms-status">
          {t("transforms.loading")}
        </div>
      )}
      {state === "failed" && (
        <Banner
          variant="layer"
          role="alert"
          help="transforms-settings"
          action={
            <Button onClick={retry}>{t("transforms.retry")}</Button>
          }
        >
          {t("transforms.loadError")}
        </Banner>
      )}

      {pinnedRows.length > 0 && (
        <div className="transforms-pinned" data-search-id="transforms.pinned">
          <h3 className="transforms-caption">{t("transforms.pinned")}</h3>
          <div className="section-list">
            {pinnedRows.map((id, index) => {
              const entry = byId.get(id)!;
              const name = transformName(entry, t);
              const first = index === 0;
              const last = index === pinnedRows.length - 1;
              return (
                <MenuRowCard
                  key={id}
                  variant="list"
                  className="transforms-pinned-row"
                  icon={kindIcon(entry.input)}
                  title={name}
                  hint={transformExample(id, t)}
                  aria-label={name}
                  menuLabel={name}
                  menuItems={[
                    { id: "up", label: t("transforms.moveUpTitle"), disabled: first },
                    { id: "down", label: t("transforms.moveDownTitle"), disabled: last },
                    { id: "pin", label: t("transforms.pinned"), checked: true, separatorBefore: true },
                  ]}
                  onMenuPick={(pick) => (pick === "up" ? move(id, -1) : pick === "down" ? move(id, 1) : save(togglePinned(lists, id)))}
                  trailing={
                    <>
                      <Button variant="icon" size={28} aria-label={t("transforms.moveUp", { name })} title={t("transforms.moveUpTitle")} disabled={first} onClick={() => move(id, -1)}>
                        <ChevronIcon size={12} direction="up" />
                      </Button>
                      <Button variant="icon" size={28} aria-label={t("transforms.moveDown", { name })} title={t("transforms.moveDownTitle")} disabled={last} onClick={() => move(id, 1)}>
                        <ChevronIcon size={12} direction="down" />
                      </Button>
                      <Button variant="icon" size={28} aria-label={t("transforms.unpin", { name })} title={t("transforms.unpinTitle")} onClick={() => save(togglePinned(lists, id))}>
                        <PinIcon size={14} filled />
                      </Button>
                    </>
                  }
                />
              );
            })}
          </div>
        </div>
      )}

      <div className="section-list transforms-kinds">
        {groups.map((group) => {
          const all = list.filter((e) => e.input === group.kind);
          const on = all.filter((e) => !hidden.has(e.id)).length;
          const title = t(`transforms.kind.${group.kind}` as TextKey);
          return (
            <Expander
              key={group.kind}
              panelId={`transforms-kind-${group.kind}`}
              icon={kindIcon(group.kind)}
              title={title}
              label={title}
              summary={t("transforms.kindSummary", { on, total: all.length })}
              open={!folded.has(group.kind)}
              searchId={`transforms.kind.${group.kind}`}
              onToggle={() =>
                setFolded((old) => {
                  const next = new Set(old);
                  if (next.has(group.kind)) next.delete(group.kind);
                  else next.add(group.kind);
                  return next;
                })
              }
            >
              {group.sections.map((section) => (
                <div key={section.category} className="transforms-section">
                  {group.captioned && <h3 className="transforms-caption">{t(section.caption)}</h3>}
                  <div className="transforms-grid">
                    {section.transforms.map((entry) => {
                      const name = transformName(entry, t);
                      const off = hidden.has(entry.id);
                      return (
                        <MenuRowCard
                          key={entry.id}
                          variant="list"
                          className={off ? "transforms-row transforms-row--off" : "transforms-row"}
                          data-search-id={`transform.${entry.id}`}
                          title={name}
                          hint={transformExample(entry.id, t)}
                          aria-label={name}
                          menuLabel={name}
                          menuItems={rowMenu(entry)}
                          onMenuPick={(pick) => pickRow(entry, pick)}
                          trailing={
                            <>
                              {quickButton(entry, name)}
                              {pinButton(entry, name)}
                              <ToggleSwitch checked={!off} aria-label={name} onChange={(shown) => save(setShown(lists, entry.id, shown))} />
                            </>
                          }
                        />
                      );
                    })}
                  </div>
                </div>
              ))}
            </Expander>
          );
        })}
      </div>

      {state === "done" && groups.length === 0 && list.length > 0 && <p className="transforms-status">{t("transform.noMatch")}</p>}
      {state === "done" && (
        <div className="transforms-foot">
          <span className="transforms-count">
            {query !== "" ? t("transforms.countFiltered", { matched: matched.size, total: list.length }) : t("transforms.count", { shown: shownCount, total: list.length })}
          </span>
          <Button data-search-id="transforms.showAll" disabled={lists.hidden.length === 0} onClick={() => void update({ hiddenTransforms: [] })}>
            {t("transforms.showAll")}
          </Button>
        </div>
      )}
    </section>
  );
}
