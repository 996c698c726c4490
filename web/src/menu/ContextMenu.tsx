import { useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type RefObject } from "react";

import { Kbd } from "../components/controls";
import { CheckIcon, ChevronIcon } from "../components/icons";
import { placeAtPoint, placeBeside, placeUnder, type Box, type MenuItem } from "./menu_model";
import "./menu.css";

// The one menu element of the pages: a floating list that stays inside the window, with one level
// of submenus. It never takes the focus (the popup drives it from keys the program captures while
// another window keeps the focus), so its items are buttons outside the tab order, and whoever
// opened it moves the active item. Any press, click, scroll or focus loss outside closes it.

export interface ContextMenuProps {
  x: number;
  y: number;
  items: readonly MenuItem[];
  /** −1 for none. */
  active: number;
  onHover?: (index: number) => void;
  onPick: (id: string) => void;
  onDisabledPick?: (id: string) => void;
  onDismiss: () => void;
  /** An element that counts as part of the menu (the button that opened it). */
  anchor?: Element | null;
  /** Opens under this rectangle in place of the point. */
  anchorAt?: Box | null;
  /** The item whose submenu is open, −1 for none. */
  openSubmenu?: number;
  subActive?: number;
  onSubmenu?: (index: number) => void;
  onSubHover?: (index: number) => void;
  /** For a submenu: the parent item's rectangle. */
  besideAt?: Box | null;
  label: string;
}

function boxKey(box: Box | null | undefined): string {
  return box ? `${box.left},${box.top},${box.width},${box.height}` : "";
}

function boxOf(element: Element): Box {
  const rect = element.getBoundingClientRect();
  return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
}

type Offsets = Map<Element, { top: number; left: number }>;

/** The scroll offsets of `owner` and every element around it, and of the document. */
function scrollOffsets(owner: Element | null, doc: Document): Offsets {
  const offsets: Offsets = new Map();
  const note = (element: Element) => offsets.set(element, { top: element.scrollTop, left: element.scrollLeft });
  for (let at = owner; at; at = at.parentElement) note(at);
  if (doc.scrollingElement) note(doc.scrollingElement);
  return offsets;
}

function itemClass(item: MenuItem, index: number, active: boolean): string {
  const parts = ["ctx-menu__item"];
  if (active) parts.push("ctx-menu__item--active");
  if (item.current) parts.push("ctx-menu__item--current");
  if (item.isDefault) parts.push("ctx-menu__item--default");
  if (item.separatorBefore && index > 0) parts.push("ctx-menu__item--group");
  return parts.join(" ");
}

function tooltip(item: MenuItem): string | undefined {
  return item.spoken !== undefined && item.spoken !== item.label ? item.spoken : item.hint;
}

interface ListProps extends ContextMenuProps {
  /** A submenu: its parent's listeners close both. */
  nested?: boolean;
  /** Where the submenu is drawn, for the parent's outside test. */
  subRef?: RefObject<HTMLDivElement | null>;
}

export function ContextMenu(props: ContextMenuProps) {
  const subRef = useRef<HTMLDivElement>(null);
  return <MenuList {...props} subRef={subRef} />;
}

function MenuList(props: ListProps) {
  const { x, y, items, active, onHover, onPick, onDisabledPick, onDismiss, anchor, anchorAt, openSubmenu = -1, subActive = -1, onSubmenu, onSubHover, besideAt, label, nested, subRef } = props;
  const root = useRef<HTMLDivElement>(null);
  const hovered = useRef(false);
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;
  const [besideItem, setBesideItem] = useState<Box | null>(null);

  // Measured after every drawing that moved it, then placed; hidden until placed.
  useLayoutEffect(() => {
    const element = root.current!;
    element.style.maxHeight = "";
    const size = { width: element.offsetWidth, height: element.offsetHeight };
    const view = element.ownerDocument.defaultView!;
    const viewport = { width: view.innerWidth, height: view.innerHeight };
    const placed = besideAt ? placeBeside(besideAt, size, viewport) : anchorAt ? placeUnder(anchorAt, size, viewport) : placeAtPoint(x, y, size, viewport);
    element.style.left = `${placed.left}px`;
    element.style.top = `${placed.top}px`;
    element.style.maxHeight = `${placed.maxHeight}px`;
    element.style.visibility = "visible";
  }, [x, y, anchor, boxKey(anchorAt), items.length, boxKey(besideAt)]);

  // The keyboard's moves bring the active item into view; the pointer's do not scroll.
  useLayoutEffect(() => {
    const fromPointer = hovered.current;
    hovered.current = false;
    if (fromPointer || active < 0) return;
    const element = root.current!;
    const item = element.querySelectorAll<HTMLElement>(":scope > .ctx-menu__item")[active];
    if (!item) return;
    if (item.offsetTop < element.scrollTop) element.scrollTop = item.offsetTop;
    else if (item.offsetTop + item.offsetHeight > element.scrollTop + element.clientHeight) element.scrollTop = item.offsetTop + item.offsetHeight - element.clientHeight;
  }, [active]);

  const submenuItem = openSubmenu >= 0 ? items[openSubmenu] : undefined;
  const showSubmenu = submenuItem?.submenu !== undefined && !submenuItem.disabled;
  useLayoutEffect(() => {
    if (!showSubmenu) {
      setBesideItem(null);
      return;
    }
    const item = root.current!.querySelectorAll(":scope > .ctx-menu__item")[openSubmenu];
    setBesideItem(item ? boxOf(item) : null);
  }, [showSubmenu, openSubmenu]);

  // Before the menu is painted, so a press on its first drawn frame is already taken.
  useLayoutEffect(() => {
    if (nested) return;
    const element = root.current!;
    const view = element.ownerDocument.defaultView!;
    const inside = (target: EventTarget | null) =>
      target instanceof Node && (element.contains(target) || subRef?.current?.contains(target) === true || anchor?.contains(target) === true);
    const onPress = (e: PointerEvent | MouseEvent) => {
      if (e.button !== 0 || inside(e.target)) return;
      e.stopPropagation();
      if (e.type === "mousedown") e.preventDefault();
    };
    const onClick = (e: MouseEvent) => {
      if (e.button !== 0 || inside(e.target)) return;
      e.stopPropagation();
      e.preventDefault();
      dismiss.current();
    };
    const onContextMenu = (e: MouseEvent) => {
      if (!inside(e.target)) dismiss.current();
    };
    // A scroll's event comes with the next drawing, so the scroll that brought the clicked item
    // into view just before the menu opened can still arrive after it: a scroller around the
    // menu's owner that stands where it stood at the opening has not moved since.
    const owner = anchor ?? element.ownerDocument.elementsFromPoint(x, y).find((at) => !element.contains(at) && subRef?.current?.contains(at) !== true) ?? null;
    const opened = scrollOffsets(owner, element.ownerDocument);
    const onScroll = (e: Event) => {
      const target = e.target;
      if (target instanceof Node && (element.contains(target) || subRef?.current?.contains(target))) return;
      const scroller = target instanceof Document ? target.scrollingElement : target instanceof Element ? target : null;
      const before = scroller ? opened.get(scroller) : undefined;
      if (scroller && before && before.top === scroller.scrollTop && before.left === scroller.scrollLeft) return;
      dismiss.current();
    };
    const onBlur = (e: FocusEvent) => {
      if (e.target === view) dismiss.current();
    };
    view.addEventListener("pointerdown", onPress, true);
    view.addEventListener("mousedown", onPress, true);
    view.addEventListener("click", onClick, true);
    view.addEventListener("contextmenu", onContextMenu, true);
    view.addEventListener("scroll", onScroll, true);
    view.addEventListener("blur", onBlur, true);
    return () => {
      view.removeEventListener("pointerdown", onPress, true);
      view.removeEventListener("mousedown", onPress, true);
      view.removeEventListener("click", onClick, true);
      view.removeEventListener("contextmenu", onContextMenu, true);
      view.removeEventListener("scroll", onScroll, true);
      view.removeEventListener("blur", onBlur, true);
    };
  }, [nested, anchor, subRef, x, y]);

  const pointerOver = (index: number) => {
    const item = items[index];
    if (item.submenu && !item.disabled && openSubmenu !== index) onSubmenu?.(index);
    else if (!item.submenu && openSubmenu >= 0) onSubmenu?.(-1);
    if (!item.disabled && index !== active) {
      hovered.current = true;
      onHover?.(index);
    }
  };

  const click = (index: number) => {
    const item = items[index];
    if (item.disabled) {
      if (!item.submenu) onDisabledPick?.(item.id);
    } else if (item.submenu) onSubmenu?.(index);
    else onPick(item.id);
  };

  const keepFocus = (e: ReactMouseEvent) => e.preventDefault();

  return (
    <>
      <div
        ref={root}
        className={nested ? "ctx-menu ctx-menu--sub" : "ctx-menu"}
        role="group"
        aria-label={label}
        style={{ visibility: "hidden" }}
        onMouseDown={keepFocus}
        onContextMenu={keepFocus}
      >
        {items.map((item, index) => (
          <button
            key={item.id}
            type="button"
            tabIndex={-1}
            className={itemClass(item, index, index === active)}
            aria-label={item.spoken}
            aria-pressed={item.checked}
            aria-current={item.current ? "true" : undefined}
            aria-disabled={item.disabled ? "true" : undefined}
            aria-haspopup={item.submenu ? "true" : undefined}
            aria-expanded={item.submenu ? openSubmenu === index && showSubmenu : undefined}
            title={tooltip(item)}
            data-help={item.help}
            onPointerEnter={() => pointerOver(index)}
            onPointerMove={() => pointerOver(index)}
            onClick={() => click(index)}
          >
            {item.icon !== undefined && <span className="ctx-menu__icon">{item.icon}</span>}
            <span className={item.help ? "ctx-menu__label help-label" : "ctx-menu__label"}>{item.label}</span>
            {item.keys && item.keys.length > 0 && (
              <span className="ctx-menu__keys">
                {item.keys.map((cap, at) => (
                  <Kbd key={at}>{cap}</Kbd>
                ))}
              </span>
            )}
            {item.checked && <CheckIcon size={14} className="ctx-menu__check" />}
            {item.submenu && <ChevronIcon size={12} direction="right" className="ctx-menu__more" />}
          </button>
        ))}
      </div>
      {showSubmenu && besideItem && submenuItem?.submenu && (
        <div ref={subRef} className="ctx-menu__sub-host">
          <MenuList
            nested
            x={0}
            y={0}
            items={submenuItem.submenu}
            active={subActive}
            onHover={onSubHover}
            onPick={onPick}
            onDisabledPick={onDisabledPick}
            onDismiss={onDismiss}
            anchor={root.current}
            besideAt={besideItem}
            label={submenuItem.spoken ?? submenuItem.label}
          />
        </div>
      )}
    </>
  );
}
