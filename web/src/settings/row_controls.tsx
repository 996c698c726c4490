import {
  useEffect,
  useImperativeHandle,
  useState,
  useSyncExternalStore,
  type ButtonHTMLAttributes,
  type HTMLAttributes,
  type InputHTMLAttributes,
  type ReactNode,
  type Ref,
} from "react";

import { Button } from "../components/controls";
import { ChevronIcon, CrossIcon, ErrorIcon, InfoIcon, MinusIcon, PlusIcon, ResetIcon, SpinnerIcon } from "../components/icons";
import { ErrorHelpButton } from "../help/help_elements";
import { useTranslator } from "../i18n/translate";
import { kPageSteps, NumberStepper, type StepperOptions } from "./number_stepper";
import "./row_controls.css";

// The rows the settings pages (and the welcome page and the popup's placing views) are built
// from: a row card, its information mark, switch, number field, expander, text field, error line,
// reset and remove buttons, chips and the busy label.

function classes(...parts: (string | false | undefined | null)[]): string {
  return parts.filter(Boolean).join(" ");
}

/** Greedy lines of at most `width` characters; a longer word keeps a line of its own. */
export function wrapHintText(text: string, width = 60): string {
  const lines: string[] = [];
  let line = "";
  for (const word of text.split(/\s+/).filter(Boolean)) {
    if (line === "") line = word;
    else if (line.length + 1 + word.length <= width) line += ` ${word}`;
    else {
      lines.push(line);
      line = word;
    }
  }
  if (line !== "") lines.push(line);
  return lines.join("\n");
}

export function InfoHint({ text }: { text: string }) {
  return (
    <span className="info-hint" title={wrapHintText(text)}>
      <InfoIcon size={14} />
      <span className="sr-only">{text}</span>
    </span>
  );
}

export type RowVariant = "setting" | "device" | "list";

export interface RowCardProps extends Omit<HTMLAttributes<HTMLDivElement>, "title"> {
  variant?: RowVariant;
  icon?: ReactNode;
  title?: ReactNode;
  info?: string;
  subtitle?: ReactNode;
  trailing?: ReactNode;
  /** The whole row's tooltip. */
  hint?: string;
  disabled?: boolean;
  ref?: Ref<HTMLDivElement>;
  [data: `data-${string}`]: string | undefined;
}

export function RowCard({ variant = "setting", icon, title, info, subtitle, trailing, hint, disabled = false, className, children, ...rest }: RowCardProps) {
  return (
    <div
      className={classes("row-card", variant !== "setting" && `row-card--${variant}`, disabled && "row-card--disabled", className)}
      title={hint}
      aria-disabled={disabled ? "true" : undefined}
      {...rest}
    >
      {children ?? (
        <>
          {icon !== undefined && <span className="row-card__icon">{icon}</span>}
          <div className="row-card__body">
            <div className="row-card__title">
              {title}
              {info && <InfoHint text={info} />}
            </div>
            {subtitle !== undefined && subtitle !== null && subtitle !== false && <div className="row-card__sub">{subtitle}</div>}
          </div>
          {trailing !== undefined && <div className="row-card__trailing">{trailing}</div>}
        </>
      )}
    </div>
  );
}

export interface ToggleSwitchProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "onChange"> {
  checked: boolean;
  onChange: (checked: boolean) => void;
}

/** A switch marked `aria-disabled` stays focusable and explains itself by its tooltip, but does
 * not change. */
export function ToggleSwitch({ checked, onChange, disabled, className, ...rest }: ToggleSwitchProps) {
  const held = rest["aria-disabled"] === true || rest["aria-disabled"] === "true";
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      className={classes("toggle", checked && "toggle--on", className)}
      disabled={disabled}
      {...rest}
      onClick={() => {
        if (!held && !disabled) onChange(!checked);
      }}
    >
      <span className="toggle__knob" />
    </button>
  );
}

export interface NumberFieldHandle {
  /** Stops a hold, drops a waiting step and shows the value again. */
  cancel(): void;
}

export interface NumberFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "min" | "max" | "step" | "ref"> {
  value: number;
  onCommit: (value: number) => void;
  min?: number;
  max?: number;
  step?: number;
  normalise?: (value: number) => number;
  disabled?: boolean;
  ref?: Ref<NumberFieldHandle>;
}

export function NumberField({ value, onCommit, min, max, step = 1, normalise, disabled = false, ref, className, title, ...rest }: NumberFieldProps) {
  const t = useTranslator();
  const options: StepperOptions = { min, max, step, normalise };
  const [stepper] = useState(() => new NumberStepper(value, options, onCommit));
  stepper.configure(options, onCommit);
  useEffect(() => stepper.setValue(value), [stepper, value]);
  useEffect(() => () => stepper.dispose(), [stepper]);
  useImperativeHandle(ref, () => ({ cancel: () => stepper.cancel() }), [stepper]);
  const view = useSyncExternalStore(stepper.subscribe, stepper.snapshot);

  const format = new Intl.NumberFormat(t.lang);
  const range = min !== undefined && max !== undefined ? `${format.format(min)}–${format.format(max)}` : undefined;
  const stepButton = (direction: 1 | -1) => (
    <button
      type="button"
      tabIndex={-1}
      className="number-field__step"
      aria-label={t(direction > 0 ? "common.increase" : "common.decrease")}
      title={t(direction > 0 ? "common.increase" : "common.decrease")}
      disabled={disabled || !(direction > 0 ? view.canUp : view.canDown)}
      onPointerDown={(e) => {
        if (e.button === 0 && e.isPrimary) stepper.pressStart(direction);
      }}
      onPointerUp={() => stepper.pressEnd()}
      onPointerLeave={() => stepper.pressEnd()}
      onPointerCancel={() => stepper.pressEnd()}
      onClick={() => stepper.click(direction)}
    >
      {direction > 0 ? <PlusIcon size={14} /> : <MinusIcon size={14} />}
    </button>
  );

  return (
    <div className={classes("number-field", disabled && "number-field--disabled", className)} data-keeps-escape={view.dirty ? "" : undefined}>
      {stepButton(-1)}
      <input
        type="number"
        className="number-field__input"
        value={view.shown}
        title={title ?? range}
        disabled={disabled}
        min={min}
        max={max}
        step={step}
        {...rest}
        onChange={(e) => stepper.type(e.target.value)}
        onBlur={() => stepper.blur()}
        onKeyDown={(e) => {
          const steps = { ArrowUp: 1, ArrowDown: -1, PageUp: kPageSteps, PageDown: -kPageSteps }[e.key];
          if (steps !== undefined && !e.altKey && !e.ctrlKey && !e.metaKey) {
            e.preventDefault();
            stepper.keyStep(steps);
          } else if (e.key === "Enter") {
            e.currentTarget.blur();
          } else if (e.key === "Escape" && stepper.escape()) {
            e.preventDefault();
            e.stopPropagation();
          }
        }}
      />
      {stepButton(1)}
    </div>
  );
}

export interface ExpanderProps {
  panelId: string;
  icon?: ReactNode;
  title: ReactNode;
  info?: string;
  subtitle?: ReactNode;
  summary?: ReactNode;
  /** The panel's accessible name. */
  label: string;
  open: boolean;
  onToggle: () => void;
  disabled?: boolean;
  headerId?: string;
  headerRef?: Ref<HTMLButtonElement>;
  searchId?: string;
  children?: ReactNode;
}

/** A header that folds a group of rows. The closed panel stays in the page, hidden, so the
 * settings search finds the rows inside and unfolds it through `aria-controls`. */
export function Expander({ panelId, icon, title, info, subtitle, summary, label, open, onToggle, disabled = false, headerId, headerRef, searchId, children }: ExpanderProps) {
  return (
    <div className={classes("fold", open && "fold--open")}>
      <button
        type="button"
        id={headerId}
        ref={headerRef}
        className="row-card row-card--pick expander__header"
        aria-expanded={open}
        aria-controls={panelId}
        disabled={disabled}
        data-search-id={searchId}
        onClick={onToggle}
      >
        {icon !== undefined && <span className="row-card__icon">{icon}</span>}
        <span className="row-card__body">
          <span className="row-card__title">
            {title}
            {info && <InfoHint text={info} />}
          </span>
          {subtitle !== undefined && <span className="row-card__sub">{subtitle}</span>}
        </span>
        {summary !== undefined && <span className="expander__summary">{summary}</span>}
        <ChevronIcon size={12} direction="down" className="expander__chevron" />
      </button>
      <div id={panelId} className="expander__panel" role="group" aria-label={label} hidden={!open}>
        {children}
      </div>
    </div>
  );
}

export interface TextFieldProps extends InputHTMLAttributes<HTMLInputElement> {
  mono?: boolean;
  invalid?: boolean;
  layerFocus?: boolean;
  ref?: Ref<HTMLInputElement>;
}

export function TextField({ mono = false, invalid = false, layerFocus = false, className, ...rest }: TextFieldProps) {
  return (
    <input
      className={classes("field", mono && "field--mono", invalid && "field--error", layerFocus && "field--layer-focus", className)}
      aria-invalid={invalid ? "true" : undefined}
      {...rest}
    />
  );
}

export interface ErrorLineProps {
  message: ReactNode;
  id?: string;
  help?: string;
  block?: boolean;
  role?: string;
}

export function ErrorLine({ message, id, help, block = false, role }: ErrorLineProps) {
  const Tag = block ? "div" : "span";
  return (
    <Tag className={classes("error-line", block && "error-line--block")} role={role}>
      <ErrorIcon size={14} />
      <span id={id}>{message}</span>
      {help && <ErrorHelpButton mark={help} />}
    </Tag>
  );
}

export interface ResetButtonProps {
  /** The row's label, for the button's accessible name. */
  label: string;
  changed: boolean;
  disabled?: boolean;
  /** Why the value is held, shown in place of "Reset". */
  held?: string;
  onReset: () => void;
}

export function ResetButton({ label, changed, disabled = false, held, onReset }: ResetButtonProps) {
  const t = useTranslator();
  return (
    <span className="reset-slot">
      <Button variant="icon" size={28} title={held ?? t("keys.reset")} aria-label={`${t("keys.reset")}: ${label}`} disabled={!changed || disabled} onClick={onReset}>
        <ResetIcon size={14} />
      </Button>
    </span>
  );
}

export interface RemoveButtonProps {
  label: string;
  held?: string;
  onRemove: () => void;
}

export function RemoveButton({ label, held, onRemove }: RemoveButtonProps) {
  const t = useTranslator();
  return (
    <span className="reset-slot">
      <Button
        variant="icon"
        size={28}
        title={held ?? t("general.hotkeyRemove")}
        aria-label={`${t("general.hotkeyRemove")}: ${label}`}
        disabled={held !== undefined}
        onMouseDown={(e) => e.preventDefault()}
        onClick={onRemove}
      >
        <CrossIcon size={14} />
      </Button>
    </span>
  );
}

export interface ChipProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "children"> {
  label: string;
  active: boolean;
  icon?: ReactNode;
  locked?: boolean;
}

export function Chip({ label, active, icon, locked = false, className, ...rest }: ChipProps) {
  return (
    <button
      type="button"
      className={classes("chip", active && "chip--active", icon !== undefined && "chip--icon", locked && "chip--locked", className)}
      aria-pressed={active}
      title={label}
      {...rest}
    >
      {icon}
      <span className="chip__label">{label}</span>
    </button>
  );
}

/** Inside a primary button while its command runs. */
export function BusyLabel({ children }: { children?: ReactNode }) {
  return (
    <>
      <SpinnerIcon size={14} className="welcome__busy" />
      {children}
    </>
  );
}

export function ManagedHint({ children }: { children?: ReactNode }) {
  const t = useTranslator();
  return <div className="managed-hint">{children ?? t("general.managed")}</div>;
}
