import { useEffect, useLayoutEffect, useRef, type ReactNode, type Ref, type SelectHTMLAttributes } from "react";

// A form select that keeps its width: whichever option is chosen, and whether its list is open,
// it is as wide as its widest option needs.

export interface SelectOption {
  value: string;
  label: ReactNode;
  disabled?: boolean;
}

export interface SelectProps extends SelectHTMLAttributes<HTMLSelectElement> {
  inline?: boolean;
  fitted?: boolean;
  onOpenChange?: (open: boolean, select: HTMLSelectElement) => void;
  options?: readonly SelectOption[];
  ref?: Ref<HTMLSelectElement>;
}

let canvas: CanvasRenderingContext2D | null | undefined;

/** A text's width in pixels in the given font ("normal 400 14px Segoe UI"); 0 where nothing can
 * measure. */
export function textWidth(text: string, font: string): number {
  if (canvas === undefined) {
    try {
      canvas = typeof document === "undefined" ? null : document.createElement("canvas").getContext("2d");
    } catch {
      canvas = null;
    }
  }
  if (!canvas) return 0;
  canvas.font = font;
  return canvas.measureText(text).width;
}

/** Whether any select's option list is open in the page. */
export function isSelectOpen(doc: Document = document): boolean {
  try {
    return doc.querySelector("select:open") !== null;
  } catch {
    return false;
  }
}

function fontOf(element: Element): string {
  const style = getComputedStyle(element);
  return `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
}

function keepWidth(select: HTMLSelectElement) {
  select.style.minWidth = "";
  const width = select.getBoundingClientRect().width;
  if (width === 0) return;
  const font = fontOf(select);
  const texts = [...select.options].map((o) => o.text);
  const widest = Math.max(0, ...texts.map((t) => textWidth(t, font)));
  const chosen = select.selectedIndex >= 0 ? textWidth(select.options[select.selectedIndex].text, font) : 0;
  select.style.minWidth = `${Math.ceil(width - chosen + widest)}px`;
}

export function Select({ inline, fitted, onOpenChange, className, options, children, ref, ...rest }: SelectProps) {
  const own = useRef<HTMLSelectElement | null>(null);
  const report = useRef(onOpenChange);
  report.current = onOpenChange;
  const watching = onOpenChange !== undefined;

  useLayoutEffect(() => {
    if (!fitted && own.current) keepWidth(own.current);
  });

  useEffect(() => {
    const select = own.current;
    const first = select?.options[0];
    if (!watching || !select || !first || typeof ResizeObserver === "undefined") return;
    let open = false;
    const observer = new ResizeObserver(() => {
      const now = first.getBoundingClientRect().height > 0;
      if (now === open) return;
      open = now;
      report.current?.(now, select);
    });
    observer.observe(first);
    return () => {
      observer.disconnect();
      if (open) report.current?.(false, select);
    };
  }, [watching]);

  const setRef = (element: HTMLSelectElement | null) => {
    own.current = element;
    if (typeof ref === "function") ref(element);
    else if (ref) ref.current = element;
  };
  const classes = ["field", inline ? "field--inline" : "", fitted ? "field--fitted" : "", className ?? ""].filter(Boolean).join(" ");
  return (
    <select ref={setRef} className={classes} {...rest}>
      {fitted && (
        <button type="button" className="field__shown" tabIndex={-1}>
          {/* @ts-expect-error the customisable select's own element */}
          <selectedcontent />
        </button>
      )}
      {options?.map((o) => (
        <option key={o.value} value={o.value} disabled={o.disabled}>
          {o.label}
        </option>
      ))}
      {children}
    </select>
  );
}
