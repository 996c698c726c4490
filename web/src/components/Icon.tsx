import { useId, type ReactNode } from "react";

// Every drawn icon: outlines 1.25 px wide on screen at any size, in the current text colour;
// hidden from screen readers and never focusable.

export interface IconProps {
  size?: number;
  strokeWidth?: number;
  viewBox?: string;
  filled?: boolean;
  className?: string;
  children?: ReactNode;
}

/** 1.25 × the view box's width ÷ the size, rounded to three decimals. */
export function defaultStrokeWidth(viewBox: string, size: number): number {
  const width = Number(viewBox.trim().split(/[\s,]+/)[2]);
  const units = Number.isFinite(width) && width > 0 ? width : 24;
  return Math.round(((1.25 * units) / size) * 1000) / 1000;
}

export function Icon({ size = 16, strokeWidth, viewBox = "0 0 24 24", filled = false, className, children }: IconProps) {
  const paint = filled
    ? { fill: "currentColor", stroke: "none" }
    : {
        fill: "none",
        stroke: "currentColor",
        strokeWidth: strokeWidth ?? defaultStrokeWidth(viewBox, size),
        strokeLinecap: "round" as const,
        strokeLinejoin: "round" as const,
      };
  return (
    <svg width={size} height={size} viewBox={viewBox} aria-hidden="true" focusable="false" className={className} {...paint}>
      {children}
    </svg>
  );
}

/** A filled form with holes: a square in the current colour under a mask of the shape (white)
 * and its holes (black). */
export function MaskedIcon({ size = 16, shape, holes, className }: { size?: number; shape: ReactNode; holes: ReactNode; className?: string }) {
  const id = `qm-mask-${useId().replace(/[^A-Za-z0-9_-]/g, "")}`;
  return (
    <Icon size={size} filled className={className}>
      <mask id={id} maskUnits="userSpaceOnUse" x="0" y="0" width="24" height="24">
        <g fill="#fff" stroke="#fff" strokeWidth={1.5} strokeLinejoin="round">
          {shape}
        </g>
        <g fill="none" stroke="#000" strokeWidth={1.6} strokeLinecap="round" strokeLinejoin="round">
          {holes}
        </g>
      </mask>
      <rect width="24" height="24" mask={`url(#${id})`} />
    </Icon>
  );
}
