import { StrictMode, useCallback, useRef, useState } from "react";
import { createRoot } from "react-dom/client";

import { getBridge, type BackendBridge } from "../src/bridge";
import { BackendProvider } from "../src/boot/BackendProvider";
import { boot } from "../src/boot/boot";
import { installFocusRing } from "../src/boot/input_state";
import { AccentRow } from "../src/components/AccentRow";
import { Banner, Button, Card, Kbd, Pill, QuillmereIcon } from "../src/components/controls";
import { ConfirmDialog, Dialog } from "../src/components/Dialog";
import * as icons from "../src/components/icons";
import { moveInChoiceGrid, moveInRadioGroup } from "../src/components/radio_keys";
import { Select } from "../src/components/Select";
import { ErrorHelpButton, HelpLabel } from "../src/help/help_elements";
import { HelpMarks } from "../src/help/HelpMarks";
import type { SettingsSection } from "../src/help/help_marks";
import { useTranslator, type TextKey } from "../src/i18n/translate";
import { useMenu } from "../src/menu/use_menu";
import { useCapabilities } from "../src/settings/capabilities";
import { SettingsNav } from "../src/settings/SettingsNav";
import { SettingsProvider, useSettingsView } from "../src/settings/SettingsProvider";
import { ThemeApplier } from "../src/theme/ThemeApplier";
import { useToasts, ToastProvider } from "../src/toast/ToastProvider";
import { ToastView } from "../src/toast/ToastView";
import "../src/theme/styles.css";
import "./controls.css";

// Every shared control on one sheet, in the window's providers, for the end-to-end tests to
// drive by keyboard and mouse, look at in both themes and languages, and check for accessibility.

function Buttons() {
  const t = useTranslator();
  return (
    <section className="sheet__row" aria-label="Buttons">
      <Button variant="primary">{t("common.confirm")}</Button>
      <Button>{t("common.cancel")}</Button>
      <Button variant="subtle">{t("common.clear")}</Button>
      <Button variant="subtle" accent size={26}>
        {t("toast.changeSetting")}
      </Button>
      <Button variant="primary" size={30}>
        {t("appearance.pickerApply")}
      </Button>
      <Button size={28}>{t("common.add")}</Button>
      <Button disabled>{t("common.remove")}</Button>
      <Button variant="icon" aria-label={t("common.close")} title={t("common.close")}>
        <icons.CrossIcon />
      </Button>
      <Button variant="icon" aria-label={t("popup.settings")} aria-pressed="true">
        <icons.PinIcon filled />
      </Button>
      <Button variant="icon" size={26} aria-label={t("settings.helpTitle")} data-help="pin-clip">
        <icons.HelpIcon size={14} />
      </Button>
    </section>
  );
}

const kIcons = Object.entries(icons);

function Icons() {
  return (
    <section className="sheet__row sheet__icons" aria-label="Icons">
      <QuillmereIcon size={20} />
      {kIcons.map(([name, Draw]) => (
        <span key={name} title={name} className="sheet__icon">
          <Draw size={16} />
        </span>
      ))}
      {["GearIcon", "KeyboardIcon", "ShieldCheckIcon", "BrowserIcon", "PaletteIcon", "PinIcon", "PipetteIcon"].map((name) => {
        const Draw = (icons as Record<string, (p: { size?: number; filled?: boolean }) => React.ReactNode>)[name];
        return (
          <span key={`${name}-on`} title={`${name} on`} className="sheet__icon sheet__icon--on">
            <Draw size={16} filled />
          </span>
        );
      })}
    </section>
  );
}

function Fields() {
  const t = useTranslator();
  const [placement, setPlacement] = useState("focus");
  const [open, setOpen] = useState(false);
  return (
    <section className="sheet__row" aria-label="Fields">
      <label className="sheet__label">
        {t("general.popupPlacement")}
        <Select
          data-testid="select-stable"
          value={placement}
          onChange={(e) => setPlacement(e.target.value)}
          onOpenChange={(isOpen) => setOpen(isOpen)}
          data-open={open}
          options={[
            { value: "focus", label: t("general.placement.focus") },
            { value: "cursor", label: t("general.placement.cursor") },
            { value: "fallback", label: t("general.placement.fallbackDescription") },
          ]}
        />
      </label>
      <label className="sheet__label">
        {t("appearance.language")}
        <Select inline defaultValue="de" options={[{ value: "de", label: t("appearance.languageDe") }, { value: "en", label: t("appearance.languageEn") }]} />
      </label>
      <label className="sheet__label">
        {t("privacy.excludedSites")}
        <input className="field" placeholder={t("privacy.addSitePlaceholder")} />
      </label>
      <label className="sheet__label">
        {t("transfer.password")}
        <input className="field field--error" defaultValue="abc" aria-invalid="true" />
      </label>
    </section>
  );
}

function Blocks() {
  const t = useTranslator();
  return (
    <section className="sheet__column" aria-label="Blocks">
      <Card>
        <HelpLabel mark="pin-clip" tooltip={t("popup.settings")}>
          {t("appearance.theme")}
        </HelpLabel>{" "}
        <Pill>Beta</Pill> <Pill variant="tint">{t("common.on")}</Pill> <Pill variant="accent-md">3</Pill> <span className="badge">7</span>
      </Card>
      <Banner icon={<icons.InfoIcon />}>{t("general.managed")}</Banner>
      <Banner variant="layer" multiline icon={<icons.WarningIcon />} help="change-shortcut" action={<Button size={28}>{t("toast.changeSetting")}</Button>}>
        {t("keys.warning.win")}
      </Banner>
      <p className="sheet__line">
        <Kbd>{t("keys.key.ctrl")}</Kbd> + <Kbd>F</Kbd> <Kbd variant="chip">{t("keys.key.pageDown")}</Kbd>
        <span className="sheet__error">
          {t("settings.helpError")}
          <ErrorHelpButton mark="troubleshooting" />
        </span>
      </p>
    </section>
  );
}

function Choices() {
  const t = useTranslator();
  const [theme, setTheme] = useState("system");
  const [cell, setCell] = useState("a");
  const rows = [
    ["a", "b", "c"],
    ["d", "e", "f"],
  ];
  return (
    <section className="sheet__row" aria-label="Choices">
      <div role="radiogroup" aria-label={t("appearance.theme")} className="sheet__radios" onKeyDown={moveInRadioGroup} data-testid="theme-radios">
        {["light", "dark", "system"].map((value) => (
          <button key={value} type="button" role="radio" aria-checked={theme === value} tabIndex={theme === value ? 0 : -1} className="sheet__radio" onClick={() => setTheme(value)}>
            <span className={theme === value ? "radio-dot radio-dot--on" : "radio-dot"} />
            {t(`appearance.${value}` as TextKey)}
          </button>
        ))}
      </div>
      <div className="sheet__grid" role="grid" aria-label="Grid" onKeyDown={(e) => moveInChoiceGrid(e, rows)} data-testid="choice-grid">
        {rows.map((row) => (
          <div role="row" key={row.join()}>
            {row.map((value) => (
              <button key={value} role="gridcell" type="button" data-choice={value} tabIndex={cell === value ? 0 : -1} onClick={() => setCell(value)}>
                {value.toUpperCase()}
              </button>
            ))}
          </div>
        ))}
      </div>
    </section>
  );
}

function Dialogs() {
  const t = useTranslator();
  const [shown, setShown] = useState<"dialog" | "confirm" | null>(null);
  const menuItems = useCallback(() => [{ id: "open", label: t("library.ctx.open") }], [t]);
  const menu = useMenu(menuItems, () => undefined, t("library.menu.label"));
  const [confirmed, setConfirmed] = useState(0);
  return (
    <section className="sheet__row" aria-label="Dialogs">
      <Button data-testid="open-dialog" onClick={() => setShown("dialog")}>
        {t("library.nav.newCollection")}
      </Button>
      <Button data-testid="open-confirm" onClick={() => setShown("confirm")}>
        {t("dialog.clearHistory.confirm")}
      </Button>
      <span data-testid="confirmed">{confirmed}</span>
      {shown === "dialog" && (
        <Dialog
          title={t("library.nav.newCollection")}
          help="collections"
          onDismiss={() => setShown(null)}
          footer={
            <>
              <Button variant="primary" onClick={() => setShown(null)}>
                {t("library.details.save")}
              </Button>
              <Button onClick={() => setShown(null)}>{t("library.dialog.cancel")}</Button>
            </>
          }
        >
          <label className="sheet__label">
            {t("library.nav.collectionName")}
            <input className="field" data-testid="dialog-name" placeholder={t("library.nav.namePlaceholder")} />
          </label>
          <label className="sheet__label" data-keeps-escape="">
            {t("library.search")}
            <input className="field" data-testid="keeps-escape" />
          </label>
          <Button data-testid="open-menu" onClick={(e) => (menu.isOpen() ? menu.close() : menu.openUnder(null, e.currentTarget))}>
            {t("library.menu.label")}
          </Button>
          {menu.menu}
        </Dialog>
      )}
      {shown === "confirm" && (
        <ConfirmDialog
          title={t("dialog.clearHistory.title")}
          text={t("library.clearHistory.body", { count: 12 })}
          confirmLabel={t("dialog.clearHistory.confirm")}
          help="clear-history"
          onConfirm={() => {
            setConfirmed((n) => n + 1);
            setShown(null);
          }}
          onCancel={() => setShown(null)}
        />
      )}
    </section>
  );
}

function Toasts() {
  const t = useTranslator();
  const toasts = useToasts();
  return (
    <section className="sheet__row" aria-label="Toasts">
      <Button data-testid="toast-info" onClick={() => toasts.showKey("toast.clipDeleted")}>
        Info
      </Button>
      <Button data-testid="toast-error" onClick={() => toasts.showError("toast.pinFailed")}>
        Error
      </Button>
      <Button data-testid="toast-action" onClick={() => toasts.showKey("toast.clipsDeleted", { count: 3 }, { ms: 8000, action: { label: t("toast.undo"), onClick: () => toasts.showKey("toast.clipRestored") } })}>
        Action
      </Button>
      <div className="sheet__inline-toast">
        <ToastView text={t("toast.clipsRestored", { count: 3 })} status="warning" className="sheet__static-toast" />
      </div>
    </section>
  );
}

function Navigation() {
  const capabilities = useCapabilities();
  const [section, setSection] = useState<SettingsSection>("general");
  return (
    <div className="sheet__nav">
      <SettingsNav active={section} capabilities={capabilities} onSelect={setSection} />
    </div>
  );
}

function Sheet() {
  const { view } = useSettingsView();
  const focusRing = useRef<(() => void) | null>(null);
  focusRing.current ??= installFocusRing();
  return (
    <div className="sheet settings-body" data-ready={view ? "yes" : "no"}>
      <HelpMarks fallback="main-window" />
      <Navigation />
      <main className="sheet__content" data-help-area="appearance">
        <h1 className="sheet__title">Quillmere</h1>
        <Buttons />
        <Icons />
        <Fields />
        <Choices />
        <Blocks />
        <AccentRow />
        <Dialogs />
        <Toasts />
      </main>
    </div>
  );
}

function mount(bridge: BackendBridge) {
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <BackendProvider bridge={bridge}>
        <SettingsProvider>
          <ThemeApplier>
            <ToastProvider>
              <Sheet />
            </ToastProvider>
          </ThemeApplier>
        </SettingsProvider>
      </BackendProvider>
    </StrictMode>,
  );
}

boot({ getBridge, mount }).catch((error: unknown) => console.error(error));
