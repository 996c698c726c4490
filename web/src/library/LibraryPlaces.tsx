import { useLayoutEffect, useRef, useState } from "react";

import type { AssignmentTarget } from "../clips/clip_item";
import { targetKey } from "../clips/clip_labels";
import { Button } from "../components/controls";
import { Dialog } from "../components/Dialog";
import { CrossIcon, PlacesIcon, PlusIcon } from "../components/icons";
import { moveInRadioGroup } from "../components/radio_keys";
import { useTranslator } from "../i18n/translate";
import { TargetIcon } from "../icons/SourceIcons";
import { ToggleSwitch } from "../settings/row_controls";
import { AssignDialog } from "./assign/AssignDialog";
import { placeStackCount, targetName, type PlaceTargets } from "./library_model";

// Where a collection or form is offered in the popup: the header's stack of place icons and the
// dialog that sets the places.

/** The width of what an element holds, whatever room a flexible layout gives it. */
function contentWidth(element: HTMLElement): number {
  const range = element.ownerDocument.createRange();
  range.selectNodeContents(element);
  return Math.ceil(range.getBoundingClientRect().width);
}

/** The room a stack has: its parent's inner width less every sibling's width and 12 px each. */
function roomBeside(element: HTMLElement): number {
  const parent = element.parentElement;
  if (!parent) return 0;
  const style = getComputedStyle(parent);
  let room = parent.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  for (const child of parent.children) if (child !== element && child instanceof HTMLElement) room -= contentWidth(child) + 12;
  return room;
}

export function PlaceStack({ places, spread, onOpen }: { places: PlaceTargets; spread: boolean; onOpen(): void }) {
  const t = useTranslator();
  const button = useRef<HTMLButtonElement>(null);
  const [room, setRoom] = useState(1000);
  useLayoutEffect(() => {
    const element = button.current;
    const parent = element?.parentElement;
    if (!element || !parent || typeof ResizeObserver !== "function") return;
    const measure = () => setRoom(roomBeside(element));
    const watch = new ResizeObserver(measure);
    watch.observe(parent);
    for (const child of parent.children) if (child !== element) watch.observe(child);
    measure();
    return () => watch.disconnect();
  }, []);
  const names = places.everywhere ? t("library.folderPlaces.everywhere") : places.targets.map(targetName).join(", ");
  const shown = places.everywhere ? 0 : placeStackCount(places.targets.length, room);
  const rest = places.targets.slice(shown);
  return (
    <button ref={button} type="button" className={spread ? "place-stack place-stack--spread" : "place-stack"} aria-label={t("library.folderPlaces.shownIn", { names })} data-help="show-in-popup" onClick={onOpen}>
      {places.everywhere ? (
        <span className="place-stack__icon" title={t("library.folderPlaces.everywhere")}>
          <PlacesIcon size={16} />
        </span>
      ) : (
        places.targets.slice(0, shown).map((target, index) => (
          <span key={targetKey(target)} className="place-stack__icon" title={targetName(target)} style={{ zIndex: shown - index }}>
            <TargetIcon target={target} size={20} />
          </span>
        ))
      )}
      {rest.length > 0 && (
        <span className="drawn place-stack__more" title={rest.map(targetName).join(", ")} data-text={`+${rest.length}`} />
      )}
    </button>
  );
}

export function FolderPlacesDialog({ name, places, onSave, onCancel }: { name: string; places: PlaceTargets; onSave(places: PlaceTargets): void; onCancel(): void }) {
  const t = useTranslator();
  const [show, setShow] = useState(places.everywhere || places.targets.length > 0);
  const [choice, setChoice] = useState<"everywhere" | "places">(!places.everywhere && places.targets.length > 0 ? "places" : "everywhere");
  const [targets, setTargets] = useState<AssignmentTarget[]>(places.targets);
  const [adding, setAdding] = useState(false);
  const nothing = show && choice === "places" && targets.length === 0;
  const radio = (id: "everywhere" | "places", label: string) => (
    <button type="button" role="radio" aria-checked={choice === id} tabIndex={choice === id ? 0 : -1} className={choice === id ? "radio-row radio-row--checked" : "radio-row"} onClick={() => setChoice(id)}>
      <span className="radio-row__dot" aria-hidden="true" />
      {label}
    </button>
  );
  const taken = new Set(targets.map(targetKey));
  const add = (target: AssignmentTarget) => {
    setAdding(false);
    // Only what a place is: the popup keeps apps and websites by these.
    const place: AssignmentTarget = target.kind === "app" ? { kind: "app", name: target.name, process: target.process, exe: target.exe } : target;
    setTargets((list) => (list.some((x) => targetKey(x) === targetKey(place)) ? list : [...list, place]));
    setChoice("places");
  };
  return (
    <>
      <Dialog
        title={t("library.folderPlaces.title", { name })}
        help="show-in-popup"
        onDismiss={onCancel}
        footer={
          <>
            <Button
              variant="primary"
              aria-disabled={nothing || undefined}
              title={nothing ? t("library.assignDialog.nothingPicked") : undefined}
              onClick={() => !nothing && onSave({ everywhere: show && choice === "everywhere", targets: show && choice === "places" ? targets : [] })}
            >
              {t("library.folderPlaces.save")}
            </Button>
            <Button onClick={onCancel}>{t("library.dialog.cancel")}</Button>
          </>
        }
      >
        <div className="folder-places__switch">
          <span id="folder-places-show">{t("library.folderPlaces.show")}</span>
          <ToggleSwitch checked={show} aria-labelledby="folder-places-show" onChange={setShow} />
        </div>
        {show && (
          <div className="folder-places" role="radiogroup" aria-labelledby="folder-places-show" onKeyDown={moveInRadioGroup}>
            {radio("everywhere", t("library.folderPlaces.everywhere"))}
            {radio("places", t("library.folderPlaces.places"))}
          </div>
        )}
        {show && choice === "places" && (
          <div className="library-assign-group folder-places__list">
            <ul className="library-assignments">
              {targets.map((target) => {
                const label = targetName(target);
                return (
                  <li key={targetKey(target)} className="library-assignments__item">
                    <TargetIcon target={target} size={24} />
                    <span className="library-assignments__name">{label}</span>
                    <span className="library-assignments__kind">{target.kind === "app" ? t("library.assign.app") : t("library.assign.website")}</span>
                    <Button variant="icon" size={28} title={t("common.remove")} aria-label={t("library.folderPlaces.remove", { name: label })} onClick={() => setTargets((list) => list.filter((x) => targetKey(x) !== targetKey(target)))}>
                      <CrossIcon size={12} />
                    </Button>
                  </li>
                );
              })}
            </ul>
            <Button variant="subtle" size={28} className="library-section__add" title={t("library.details.addPlace")} onClick={() => setAdding(true)}>
              <PlusIcon size={14} />
              <span>{t("library.details.add")}</span>
            </Button>
          </div>
        )}
      </Dialog>
      {adding && <AssignDialog pickTitle={t("library.folderPlaces.pickTitle")} taken={taken} onCancel={() => setAdding(false)} onConfirm={(chosen) => add(chosen.target)} />}
    </>
  );
}
