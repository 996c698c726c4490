import type { MouseEvent as ReactMouseEvent, ReactNode } from "react";

import { CrossIcon } from "../components/icons";
import { useTranslator } from "../i18n/translate";
import { TextField, type TextFieldProps } from "../settings/row_controls";
import "./filters.css";

export interface ClearableFieldProps extends TextFieldProps {
  onClear: () => void;
  /** Drawn before the field inside the wrapper, such as a search icon. */
  before?: ReactNode;
  wrapperClassName?: string;
}

// A press on the clear button leaves the focus in the field.
const keepFocus = (e: ReactMouseEvent) => e.preventDefault();

/** A text field with a clear button while it holds text and is enabled. */
export function ClearableField({ onClear, before, wrapperClassName, value, disabled, ...rest }: ClearableFieldProps) {
  const t = useTranslator();
  const filled = value !== undefined && value !== null && String(value) !== "";
  return (
    <span className={["clearable-field", wrapperClassName].filter(Boolean).join(" ")}>
      {before}
      <TextField value={value} disabled={disabled} {...rest} />
      {filled && !disabled && (
        <button type="button" className="clearable-field__clear" title={t("common.clear")} aria-label={t("common.clear")} onMouseDown={keepFocus} onClick={onClear}>
          <CrossIcon size={12} />
        </button>
      )}
    </span>
  );
}
