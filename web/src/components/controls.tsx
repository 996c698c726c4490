import type { ButtonHTMLAttributes, CSSProperties, ReactNode, Ref } from "react";

import { ErrorHelpButton } from "../help/help_elements";
import "./controls.css";

// The small shared controls: buttons, the product mark, cards, pills, banners and key caps.

export type ButtonVariant = "primary" | "secondary" | "subtle" | "icon";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: number;
  accent?: boolean;
  ref?: Ref<HTMLButtonElement>;
}

const kTextSizes = new Set([26, 28, 30]);

export function buttonClass(variant: ButtonVariant, size: number | undefined, accent: boolean, extra?: string): string {
  const parts = variant === "icon" ? ["btn", "btn--icon"] : ["btn", `btn--${variant}`];
  if (variant !== "icon" && size !== undefined && kTextSizes.has(size)) parts.push(`btn--h${size}`);
  if (accent) parts.push("btn--accent");
  if (extra) parts.push(extra);
  return parts.join(" ");
}

export function Button({ variant = "secondary", size, accent = false, type = "button", className, style, children, ...rest }: ButtonProps) {
  const square = variant === "icon" ? { width: size ?? 32, height: size ?? 32, ...style } : style;
  return (
    <button type={type} className={buttonClass(variant, size, accent, className)} style={square} {...rest}>
      {children}
    </button>
  );
}

export function QuillmereIcon({ size = 16, className }: { size?: number; className?: string }) {
  return <span className={className ? `quillmere-mark ${className}` : "quillmere-mark"} style={{ "--mark-size": `${size}px` } as CSSProperties} aria-hidden="true" />;
}

export function Card({ padding, className, style, children }: { padding?: string | number; className?: string; style?: CSSProperties; children?: ReactNode }) {
  return (
    <div className={className ? `card ${className}` : "card"} style={padding === undefined ? style : { padding, ...style }}>
      {children}
    </div>
  );
}

export function Pill({ variant = "accent", children }: { variant?: "accent" | "tint" | "accent-md"; children?: ReactNode }) {
  return <span className={variant === "accent" ? "pill" : `pill pill--${variant}`}>{children}</span>;
}

export interface BannerProps {
  variant?: "tint" | "layer";
  icon?: ReactNode;
  multiline?: boolean;
  action?: ReactNode;
  help?: string;
  className?: string;
  /** "alert" for a failure the user must hear of at once. */
  role?: "note" | "alert" | "status";
  children?: ReactNode;
}

export function Banner({ variant = "tint", icon, multiline = false, action, help, className, role = "note", children }: BannerProps) {
  const classes = ["banner", `banner--${variant}`, multiline ? "banner--top" : "", className ?? ""].filter(Boolean).join(" ");
  return (
    <div role={role} className={classes}>
      {icon}
      <span className="banner__text">
        {children}
        {help && <ErrorHelpButton mark={help} />}
      </span>
      {action}
    </div>
  );
}

export function Kbd({ variant = "hint", children }: { variant?: "hint" | "chip"; children?: ReactNode }) {
  return <kbd className={variant === "chip" ? "kbd kbd--chip" : "kbd"}>{children}</kbd>;
}
