import { StrictMode, useCallback, useMemo, useRef, useState, type ReactNode } from "react";
import { createRoot } from "react-dom/client";

import { getBridge, type BackendBridge } from "../src/bridge";
import { WindowTextMenu } from "../src/boot/AppRoot";
import { BackendProvider, useBackend } from "../src/boot/BackendProvider";
import { boot } from "../src/boot/boot";
import { installFocusRing } from "../src/boot/input_state";
import type { ClipListItem } from "../src/clips/clip_item";
import { clipShortType, clipSourceName, clipTitle, maskedLabel } from "../src/clips/clip_labels";
import { ClipKindIcon } from "../src/clips/ClipKindIcon";
import { Button, Kbd } from "../src/components/controls";
import { Dialog } from "../src/components/Dialog";
import * as icons from "../src/components/icons";
import { useTranslator, type TextKey } from "../src/i18n/translate";
import { clipItem } from "../src/testing/clip_fixture";
import { AppIcon, ClipAssignmentIcon, ClipSourceIcon, SiteIcon, TargetBrowserContext, TargetIcon } from "../src/icons/SourceIcons";
import { chordLabel, keyCaps } from "../src/keys/key_names";
import type { MenuItem } from "../src/menu/menu_model";
import { MenuRowCard } from "../src/menu/MenuRowCard";
import { textFieldAround } from "../src/menu/text_menu";
import { useMenu } from "../src/menu/use_menu";
import { BusyLabel, Chip, ErrorLine, Expander, ManagedHint, NumberField, RemoveButton, ResetButton, RowCard, TextField, ToggleSwitch } from "../src/settings/row_controls";
import { SettingsProvider, useSettingsView } from "../src/settings/SettingsProvider";
import { ThemeApplier } from "../src/theme/ThemeApplier";
import { ToastProvider } from "../src/toast/ToastProvider";
import "../src/theme/styles.css";
import "./controls.css";

// The menus, the settings rows and the icons and labels of clips on one sheet, in a window's
// providers, for the end-to-end tests to drive, look at and check.

function useActionMenu(record: (id: string) => void) {
  const t = useTranslator();
  const items = useCallback(
    (): MenuItem[] => [
      { id: "open", label: t("library.ctx.open"), isDefault: true, icon: <icons.ReturnIcon size={16} />, keys: keyCaps("Enter", t) },
      { id: "edit", label: t("library.ctx.edit"), keys: keyCaps("F2", t), help: "edit-clip" },
      {
        id: "collect",
        label: t("library.ctx.collect"),
        submenu: [
          { id: "collect:work", label: "Work" },
          { id: "collect:home", label: "Home", checked: true },
          { id: "collect:old", label: "Archive", disabled: true },
        ],
      },
      { id: "form", label: t("library.ctx.form"), disabled: true, hint: t("library.ctx.noFormYet") },
      { id: "pin", label: t("popup.pin"), checked: true, keys: keyCaps("Ctrl+KeyP", t) },
      { id: "current", label: t("general.placement.topLeft"), current: true, separatorBefore: true },
      { id: "remove", label: t("library.ctx.remove"), separatorBefore: true, keys: keyCaps("Delete", t), icon: <icons.CrossIcon size={16} /> },
    ],
    [t],
  );
  return useMenu(items, record, t("library.menu.label"));
}

type ActionMenu = ReturnType<typeof useActionMenu>;

function Menus({ menu }: { menu: ActionMenu }) {
  const t = useTranslator();
  const [clicks, setClicks] = useState(0);
  return (
    <section className="sheet__row" aria-label="Menus">
      {/* Before the menu's button, so the menu opening under that button leaves it uncovered: a
          click outside the menu must reach it without first scrolling it out from under the menu. */}
      <Button data-testid="under-menu" onClick={() => setClicks((n) => n + 1)}>
        {t("common.add")} <span data-testid="under-clicks">{clicks}</span>
      </Button>
      <Button data-testid="menu-button" aria-haspopup="true" onClick={(e) => (menu.isOpen() ? menu.close() : menu.openUnder(null, e.currentTarget))}>
        {t("library.menu.label")}
      </Button>
      {menu.menu}
    </section>
  );
}

function TextFields() {
  const t = useTranslator();
  return (
    <section className="sheet__row" aria-label="Text fields">
      <label className="sheet__label">
        {t("library.nav.collectionName")}
        <TextField data-testid="text-field" defaultValue="Quillmere clips" />
      </label>
      <label className="sheet__label">
        {t("transfer.password")}
        <TextField data-testid="password-field" type="password" defaultValue="secret words" />
      </label>
      <label className="sheet__label">
        {t("library.search")}
        <TextField data-testid="readonly-field" readOnly defaultValue="read only" mono />
      </label>
      <label className="sheet__label">
        {t("edit.title")}
        <textarea className="field sheet__textarea" data-testid="text-area" defaultValue={"one\ntwo"} />
      </label>
      <label className="sheet__label">
        {t("general.maxClips")}
        <TextField data-testid="number-input" type="number" defaultValue="42" />
      </label>
    </section>
  );
}

function Rows({ record }: { record: (id: string) => void }) {
  const t = useTranslator();
  const [autostart, setAutostart] = useState(true);
  const [updates, setUpdates] = useState(false);
  const [open, setOpen] = useState(true);
  const [closedOpen, setClosedOpen] = useState(false);
  const [maxClips, setMaxClips] = useState(200);
  const [queueShown, setQueueShown] = useState(3);
  const [chips, setChips] = useState(["text"]);
  const [commits, setCommits] = useState<number[]>([]);
  const rowMenu: MenuItem[] = useMemo(() => [{ id: "row:remove", label: t("common.remove") }, { id: "row:reset", label: t("keys.reset"), disabled: true }], [t]);
  const toggleChip = (id: string) => setChips((list) => (list.includes(id) ? list.filter((c) => c !== id) : [...list, id]));
  return (
    <section className="sheet__column sheet__rows" aria-label="Rows">
      <RowCard
        icon={<icons.PowerIcon size={20} />}
        title={t("general.autostart")}
        info={t("general.updatesManaged") + " " + t("keys.warning.altGraphGlobal")}
        subtitle={t("general.updatesBeta")}
        data-search-id="general.autostart"
        trailing={
          <>
            <span className="sheet__state">{autostart ? t("common.on") : t("common.off")}</span>
            <ToggleSwitch checked={autostart} onChange={setAutostart} aria-label={t("general.autostart")} data-testid="switch-autostart" />
          </>
        }
      />
      <RowCard
        title={t("general.updates")}
        disabled
        hint={t("general.managed")}
        trailing={<ToggleSwitch checked={updates} onChange={setUpdates} aria-disabled="true" title={t("general.managed")} aria-label={t("general.updates")} data-testid="switch-held" />}
      />
      <ManagedHint />
      <RowCard
        title={t("general.maxClips")}
        trailing={
          <>
            <NumberField value={maxClips} min={10} max={500} step={10} onCommit={(v) => { setMaxClips(v); setCommits((c) => [...c, v]); }} aria-label={t("general.maxClips")} data-testid="number-max" />
            <ResetButton label={t("general.maxClips")} changed={maxClips !== 200} onReset={() => setMaxClips(200)} />
          </>
        }
      />
      <span className="sheet__hidden-value" data-testid="number-commits">{commits.join(",")}</span>
      <Expander
        panelId="sheet-fold"
        headerId="sheet-fold-header"
        icon={<icons.KeyboardIcon size={20} />}
        title={t("keys.groupQueue")}
        info={t("keys.groupNavigationSub")}
        summary={t("keys.count", { n: 2 })}
        label={t("keys.groupQueue")}
        open={open}
        onToggle={() => setOpen(!open)}
        searchId="keys.groupQueue"
      >
        <RowCard
          title={t("general.queueShown")}
          trailing={<NumberField value={queueShown} min={1} max={5} onCommit={setQueueShown} aria-label={t("general.queueShown")} data-testid="number-small" />}
        />
        <MenuRowCard
          variant="list"
          title={t("keys.cmd.queueAdd")}
          menuItems={rowMenu}
          onMenuPick={record}
          menuLabel={t("keys.cmd.queueAdd")}
          aria-label={t("keys.cmd.queueAdd")}
          data-testid="menu-row"
          trailing={
            <>
              <span className="sheet__caps">
                {keyCaps("Ctrl+Enter", t).map((cap, n) => (
                  <Kbd key={n}>{cap}</Kbd>
                ))}
              </span>
              <RemoveButton label={t("keys.cmd.queueAdd")} onRemove={() => record("removed")} />
            </>
          }
        />
      </Expander>
      <Expander panelId="sheet-fold-closed" title={t("keys.groupFilter")} summary={t("keys.count", { n: 2 })} label={t("keys.groupFilter")} open={closedOpen} onToggle={() => setClosedOpen(!closedOpen)}>
        <RowCard title={t("keys.cmd.filterNext")} data-testid="row-in-closed" />
      </Expander>
      <RowCard
        variant="device"
        icon={<icons.BrowserIcon size={20} />}
        title="Firefox"
        subtitle={<ErrorLine message={t("common.failed")} help="browser-install" />}
        trailing={
          <>
            <TextField className="sheet__short-field" invalid defaultValue="abc" aria-label={t("transfer.password")} />
            <Button variant="primary" size={30}>
              <BusyLabel>{t("general.updatesChecking")}</BusyLabel>
            </Button>
          </>
        }
      />
      <div className="sheet__row" role="group" aria-label={t("library.filter.kind")}>
        {(["text", "image", "files"] as const).map((kind) => (
          <Chip key={kind} label={t(`library.filter.kind_${kind}` as TextKey)} active={chips.includes(kind)} onClick={() => toggleChip(kind)} icon={<ClipKindIcon clip={{ kind, masked: false }} size={14} />} />
        ))}
        <Chip label={t("library.filter.period_today")} active={false} locked />
      </div>
      <ErrorLine block role="alert" message={t("keys.problem.duplicate")} help="change-shortcut" />
    </section>
  );
}

const kSiteRows = Array.from({ length: 30 }, (_, n) => `site${n % 10}.example`);

function SiteRows() {
  return (
    <div className="sheet__sites" data-testid="site-rows">
      {kSiteRows.map((domain, n) => (
        <SiteIcon key={n} domain={domain} />
      ))}
    </div>
  );
}

const clipOf = (fields: Partial<ClipListItem>) => clipItem({ id: "1", preview: "Meeting notes", sourceApp: "Notepad", sourceIconId: "notepad", ...fields });

const kClips: ClipListItem[] = [
  clipOf({}),
  clipOf({ kind: "image", imageLabel: "PNG · 1200 × 800", sourceSite: "github.com", sourceApp: "Firefox" }),
  clipOf({ kind: "files", fileCount: 3, written: true }),
  clipOf({ masked: true, maskedBy: { by: "template", id: "iban" }, windowsHistory: true }),
  clipOf({ preview: "Invoice", assignments: [{ id: "a", target: { kind: "site", domain: "www.shop.example" }, schedule: null }] }),
];

function Clips() {
  const t = useTranslator();
  return (
    <section className="sheet__column" aria-label="Clips">
      <TargetBrowserContext.Provider value={{ iconId: "firefox", name: "Firefox" }}>
        {kClips.map((clip, n) => (
          <div className="sheet__clip" key={n} data-testid={`clip-${n}`}>
            <ClipKindIcon clip={clip} />
            <span className="sheet__clip-title">{clipTitle(clip, t)}</span>
            <span className="sheet__clip-meta">{clip.masked ? maskedLabel(clip, t) : clipShortType(clip, t)}</span>
            <ClipSourceIcon clip={clip} />
            <span className="sheet__clip-meta">{clipSourceName(clip, t)}</span>
            <ClipAssignmentIcon clip={clip} size={24} />
          </div>
        ))}
        <div className="sheet__row" data-testid="icons">
          <AppIcon iconId="notepad" name="Notepad" size={20} />
          <AppIcon name="Unknown program" size={20} />
          <span data-testid="icon-dark">
            <SiteIcon domain="dark.example" size={32} />
          </span>
          <span data-testid="icon-white">
            <SiteIcon domain="white.example" size={32} />
          </span>
          <SiteIcon domain="www.letters.example" size={32} />
          <TargetIcon target={{ kind: "site", domain: "github.com" }} size={24} />
          <TargetIcon target={{ kind: "field", key: "f", app: "Outlook" }} size={16} />
          <TargetIcon target={{ kind: "app", name: "Notepad", iconId: "notepad" }} size={16} />
        </div>
      </TargetBrowserContext.Provider>
    </section>
  );
}

function KeyCaps() {
  const t = useTranslator();
  return (
    <section className="sheet__row" aria-label="Key caps" data-testid="key-caps">
      {["Ctrl+Shift+KeyQ", "Alt+Digit#", "Ctrl+Shift+Enter", "Alt+ArrowUp", "Meta+PageDown"].map((chord) => (
        <span key={chord} className="sheet__caps" title={chordLabel(chord, t)} data-chord={chord}>
          {keyCaps(chord, t).map((cap, n) => (
            <Kbd key={n}>{cap}</Kbd>
          ))}
        </span>
      ))}
    </section>
  );
}

function InDialog({ record }: { record: (id: string) => void }) {
  const t = useTranslator();
  const [shown, setShown] = useState(false);
  const [value, setValue] = useState(5);
  return (
    <section className="sheet__row" aria-label="Dialog">
      <Button data-testid="open-dialog" onClick={() => setShown(true)}>
        {t("library.nav.newCollection")}
      </Button>
      {shown && (
        <Dialog title={t("library.nav.newCollection")} onDismiss={() => setShown(false)} footer={<Button onClick={() => setShown(false)}>{t("library.dialog.cancel")}</Button>}>
          <NumberField value={value} min={1} max={9} onCommit={(v) => { setValue(v); record(`dialog:${v}`); }} aria-label={t("general.queueShown")} data-testid="dialog-number" />
        </Dialog>
      )}
    </section>
  );
}

function Sheet() {
  const { view } = useSettingsView();
  const bridge = useBackend();
  const focusRing = useRef<(() => void) | null>(null);
  focusRing.current ??= installFocusRing();
  const [picked, setPicked] = useState<string[]>([]);
  const [sites, setSites] = useState(false);
  const record = useCallback((id: string) => setPicked((list) => [...list, id]), []);
  const actions = useActionMenu(record);
  return (
    <div
      className="sheet settings-body"
      data-ready={view ? "yes" : "no"}
      onContextMenu={(e) => {
        // Anywhere but a text field or a row with a menu of its own: the actions at the pointer.
        if (e.defaultPrevented || textFieldAround(e.target)) return;
        e.preventDefault();
        actions.openAt(null, e.clientX, e.clientY);
      }}
    >
      <main className="sheet__content">
        <h1 className="sheet__title">Quillmere</h1>
        <Menus menu={actions} />
        <TextFields />
        <Rows record={record} />
        <KeyCaps />
        <Clips />
        <InDialog record={record} />
        <section className="sheet__row" aria-label="Sites">
          <Button data-testid="show-sites" onClick={() => setSites(true)}>
            {kSiteRows.length}
          </Button>
          {sites && <SiteRows />}
        </section>
        <output className="sheet__hidden-value" data-testid="picked">
          {picked.join(",")}
        </output>
      </main>
      <WindowTextMenu role={bridge.windowRole()} />
    </div>
  );
}

function Providers({ bridge, children }: { bridge: BackendBridge; children: ReactNode }) {
  return (
    <BackendProvider bridge={bridge}>
      <SettingsProvider>
        <ThemeApplier>
          <ToastProvider>{children}</ToastProvider>
        </ThemeApplier>
      </SettingsProvider>
    </BackendProvider>
  );
}

function mount(bridge: BackendBridge) {
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <Providers bridge={bridge}>
        <Sheet />
      </Providers>
    </StrictMode>,
  );
}

boot({ getBridge, mount }).catch((error: unknown) => console.error(error));
