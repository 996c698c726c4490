import { Icon, MaskedIcon } from "./Icon";

// The icon set: one drawing per subject, in one line style. The views name the ones they use.

type P = { size?: number; filled?: boolean; className?: string };

const gearPath =
  "M12 3.5l1.6 2.2 2.7-.6.6 2.7 2.2 1.6-1.4 2.6 1.4 2.6-2.2 1.6-.6 2.7-2.7-.6L12 20.5l-1.6-2.2-2.7.6-.6-2.7-2.2-1.6L6.3 12 4.9 9.4l2.2-1.6.6-2.7 2.7.6z";
export const GearIcon = ({ size = 16, filled, className }: P) =>
  filled ? (
    <MaskedIcon size={size} className={className} shape={<path d={gearPath} />} holes={<circle cx="12" cy="12" r="2.6" />} />
  ) : (
    <Icon size={size} className={className}>
      <path d={gearPath} />
      <circle cx="12" cy="12" r="2.6" />
    </Icon>
  );

const keyboardKeys = <path d="M7 10h.01M10.5 10h.01M14 10h.01M17 10h.01M7 13.5h.01M17 13.5h.01M9.5 16h5M10.5 13.5h3" />;
export const KeyboardIcon = ({ size = 16, filled, className }: P) =>
  filled ? (
    <MaskedIcon size={size} className={className} shape={<rect x="3" y="6" width="18" height="13" rx="2.5" />} holes={keyboardKeys} />
  ) : (
    <Icon size={size} className={className}>
      <rect x="3" y="6" width="18" height="13" rx="2.5" />
      {keyboardKeys}
    </Icon>
  );

export const WandIcon = ({ size = 16, filled, className }: P) => (
  <Icon size={size} className={className} strokeWidth={filled ? defaultBold(size) : undefined}>
    <path d="M4 20L15 9M13.5 7.5l3 3M17 3v2M21 7h-2M19.5 4.5l-1.2 1.2M9 4v2M8 5h2M19 15v2M18 16h2" />
  </Icon>
);

const shieldPath = "M12 3l7 3v5.5c0 4.4-3 8-7 9.5-4-1.5-7-5.1-7-9.5V6z";
export const ShieldCheckIcon = ({ size = 16, filled, className }: P) =>
  filled ? (
    <MaskedIcon size={size} className={className} shape={<path d={shieldPath} />} holes={<path d="M8.8 12l2.2 2.2 4.2-4.4" />} />
  ) : (
    <Icon size={size} className={className}>
      <path d={shieldPath} />
      <path d="M8.8 12l2.2 2.2 4.2-4.4" />
    </Icon>
  );

export const BrowserIcon = ({ size = 16, filled, className }: P) =>
  filled ? (
    <MaskedIcon size={size} className={className} shape={<rect x="3" y="4.5" width="18" height="15" rx="2.5" />} holes={<path d="M3.5 9h17M6.5 6.8h.01M9 6.8h.01" />} />
  ) : (
    <Icon size={size} className={className}>
      <rect x="3" y="4.5" width="18" height="15" rx="2.5" />
      <path d="M3 9h18M6.5 6.8h.01M9 6.8h.01" />
    </Icon>
  );

const palettePath = "M12 3.5a8.5 8.5 0 100 17c1.3 0 1.8-.9 1.5-1.9-.4-1.2.3-2.3 1.6-2.3H17a3.5 3.5 0 003.5-3.5c0-5.1-3.8-9.3-8.5-9.3z";
const paletteDots = <path d="M7.8 11.5h.01M9.5 7.8h.01M13.8 7.2h.01M16.6 10h.01" strokeWidth={2.2} />;
export const PaletteIcon = ({ size = 16, filled, className }: P) =>
  filled ? (
    <MaskedIcon size={size} className={className} shape={<path d={palettePath} />} holes={paletteDots} />
  ) : (
    <Icon size={size} className={className}>
      <path d={palettePath} />
      {paletteDots}
    </Icon>
  );

export const SyncIcon = ({ size = 16, filled, className }: P) => (
  <Icon size={size} className={className} strokeWidth={filled ? defaultBold(size) : undefined}>
    <path d="M19.5 12a7.5 7.5 0 01-13 5.1M4.5 12a7.5 7.5 0 0113-5.1M17.5 3.5v3.4h-3.4M6.5 20.5v-3.4h3.4" />
  </Icon>
);

export const TransferIcon = ({ size = 16, filled, className }: P) => (
  <Icon size={size} className={className} strokeWidth={filled ? defaultBold(size) : undefined}>
    <path d="M7 4v15M3.5 15.5L7 19l3.5-3.5M17 20V5M13.5 8.5L17 5l3.5 3.5" />
  </Icon>
);

// Drawn heavier for the "on" state of icons that have no filled shape.
function defaultBold(size: number) {
  return Math.round(((2 * 24) / size) * 1000) / 1000;
}

export const HelpIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <circle cx="12" cy="12" r="8.5" />
    <path d="M9.6 9.4a2.5 2.5 0 114 2c-.9.6-1.6 1.1-1.6 2.1M12 16.6h.01" />
  </Icon>
);

export const EnvelopeIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <rect x="3" y="5.5" width="18" height="13" rx="2.5" />
    <path d="M4 7.5l8 5.5 8-5.5" />
  </Icon>
);

export const ExternalIcon = ({ size = 12, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M14 4h6v6M20 4l-9 9M18 14v4.5a1.5 1.5 0 01-1.5 1.5h-11A1.5 1.5 0 014 18.5v-11A1.5 1.5 0 015.5 6H10" />
  </Icon>
);

export const CheckIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M5 12.5l4.5 4.5L19 7.5" />
  </Icon>
);

export const CrossIcon = ({ size = 14, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M6 6l12 12M18 6L6 18" />
  </Icon>
);

const chevron = { up: "M6 15l6-6 6 6", down: "M6 9l6 6 6-6", left: "M15 6l-6 6 6 6", right: "M9 6l6 6-6 6" } as const;
export const ChevronIcon = ({ size = 12, direction = "down", className }: P & { direction?: keyof typeof chevron }) => (
  <Icon size={size} className={className}>
    <path d={chevron[direction]} />
  </Icon>
);

export const PlusIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M12 5v14M5 12h14" />
  </Icon>
);

export const MinusIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M5 12h14" />
  </Icon>
);

export const MagnifierIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <circle cx="10.5" cy="10.5" r="6" />
    <path d="M15 15l5 5" />
  </Icon>
);

const pinPath = "M9 3.5h6l-1 5.5 3 3v1.5H7V12l3-3z";
export const PinIcon = ({ size = 16, filled, className }: P) => (
  <Icon size={size} className={className}>
    <path d={pinPath} fill={filled ? "currentColor" : "none"} />
    <path d="M12 13.5V20" />
  </Icon>
);

export const BoltIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M13 3L5.5 13.5H12L11 21l7.5-10.5H12z" />
  </Icon>
);

export const SparklesIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M10 4l1.6 4.4L16 10l-4.4 1.6L10 16l-1.6-4.4L4 10l4.4-1.6zM17.5 14.5l.8 2.2 2.2.8-2.2.8-.8 2.2-.8-2.2-2.2-.8 2.2-.8z" />
  </Icon>
);

export const LockIcon = ({ size = 16, open = false, className }: P & { open?: boolean }) => (
  <Icon size={size} className={className}>
    <rect x="5" y="10.5" width="14" height="9.5" rx="2" />
    <path d={open ? "M8.5 10.5V7.5a3.5 3.5 0 016.8-1.2" : "M8.5 10.5V7.5a3.5 3.5 0 017 0v3"} />
  </Icon>
);

export const PowerIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M12 3.5V12M7.2 6.2a7.5 7.5 0 109.6 0" />
  </Icon>
);

export const InfoIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <circle cx="12" cy="12" r="8.5" />
    <path d="M12 11v5.5M12 7.8h.01" />
  </Icon>
);

export const ErrorIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <circle cx="12" cy="12" r="8.5" />
    <path d="M12 7.5V13M12 16.3h.01" />
  </Icon>
);

export const WarningIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M10.3 4.4a2 2 0 013.4 0l7 12.2a2 2 0 01-1.7 3H5a2 2 0 01-1.7-3z" />
    <path d="M12 9.5v4M12 16.6h.01" />
  </Icon>
);

const pipettePath = "M15.5 4.5a2.1 2.1 0 013 3L16 10l.9.9-1.4 1.4-4.9-4.9 1.4-1.4.9.9z";
export const PipetteIcon = ({ size = 16, filled, className }: P) => (
  <Icon size={size} className={className}>
    <path d={pipettePath} fill={filled ? "currentColor" : "none"} />
    <path d="M11.3 9.4L5 15.7V19h3.3l6.3-6.3" />
  </Icon>
);

export const GripIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className} strokeWidth={2.4}>
    <path d="M9 6h.01M15 6h.01M9 12h.01M15 12h.01M9 18h.01M15 18h.01" />
  </Icon>
);

export const FunnelOffIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M4 5h16l-6 7.5V19l-4-2v-4.5zM3.5 3.5l17 17" />
  </Icon>
);

export const LinesIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M4 7h16M4 12h11M4 17h6" />
  </Icon>
);

export const SlidersIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M4 7h9M17 7h3M4 17h3M11 17h9M15 5v4M9 15v4" />
  </Icon>
);

export const TextIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M5 6.5V5h14v1.5M12 5v14M9.5 19h5" />
  </Icon>
);

export const PictureIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <rect x="3.5" y="4.5" width="17" height="15" rx="2.5" />
    <circle cx="9" cy="10" r="1.6" />
    <path d="M4 17l4.5-4.5 3.5 3.5 2.5-2.5L20 19" />
  </Icon>
);

export const FilesIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M8 7V5.5A1.5 1.5 0 019.5 4H15l4 4v8.5a1.5 1.5 0 01-1.5 1.5H16" />
    <path d="M5 8.5A1.5 1.5 0 016.5 7H12l4 4v7.5a1.5 1.5 0 01-1.5 1.5h-8A1.5 1.5 0 015 18.5z" />
  </Icon>
);

export const MaskIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M3.5 12s3-5.5 8.5-5.5S20.5 12 20.5 12s-3 5.5-8.5 5.5S3.5 12 3.5 12z" />
    <path d="M4 20L20 4" />
  </Icon>
);

export const PenIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M15.5 4.5l4 4L9 19H5v-4zM13.5 6.5l4 4" />
  </Icon>
);

/** A clip taken over from the system's clipboard history: a board under a clock hand. */
export const WindowsHistoryIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M9 4.5H7A1.5 1.5 0 005.5 6v12.5A1.5 1.5 0 007 20h10a1.5 1.5 0 001.5-1.5V6A1.5 1.5 0 0017 4.5h-2M9 3.5h6v2.5H9z" />
    <circle cx="12" cy="13.5" r="3.5" />
    <path d="M12 11.8v1.7l1.1 1" />
  </Icon>
);

/** An input field of another program. */
export const FieldIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <rect x="3" y="7" width="18" height="10" rx="2" />
    <path d="M7 10v4" />
  </Icon>
);

/** A program without an icon of its own. */
export const AppGlyphIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <rect x="3.5" y="4.5" width="17" height="15" rx="2.5" />
    <path d="M3.5 8.5h17" />
  </Icon>
);

export const ResetIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M5 12a7 7 0 107-7c-2.2 0-4 .9-5.4 2.4M5.5 3.5v4h4" />
  </Icon>
);

export const SpinnerIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M12 4a8 8 0 108 8" />
  </Icon>
);

const drag = { up: "M12 19V5M7 10l5-5 5 5", down: "M12 5v14M7 14l5 5 5-5", left: "M19 12H5M10 7l-5 5 5 5", right: "M5 12h14M14 7l5 5-5 5" } as const;
export const DragArrowIcon = ({ size = 16, direction = "up", className }: P & { direction?: keyof typeof drag }) => (
  <Icon size={size} className={className}>
    <path d={drag[direction]} />
  </Icon>
);

export const ReturnIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M19 5v6.5a2.5 2.5 0 01-2.5 2.5H5M9 10l-4 4 4 4" />
  </Icon>
);

// The window controls: a 10-unit view box with strokes 1 unit wide.
export const MinimiseIcon = ({ size = 10, className }: P) => (
  <Icon size={size} viewBox="0 0 10 10" strokeWidth={1} className={className}>
    <path d="M0 5h10" />
  </Icon>
);
export const MaximiseIcon = ({ size = 10, className }: P) => (
  <Icon size={size} viewBox="0 0 10 10" strokeWidth={1} className={className}>
    <rect x="0.5" y="0.5" width="9" height="9" rx="1" />
  </Icon>
);
export const RestoreIcon = ({ size = 10, className }: P) => (
  <Icon size={size} viewBox="0 0 10 10" strokeWidth={1} className={className}>
    <rect x="0.5" y="2.5" width="7" height="7" rx="1" />
    <path d="M2.5 2.5V1.5a1 1 0 011-1h5a1 1 0 011 1v5a1 1 0 01-1 1h-1" />
  </Icon>
);
export const WindowCloseIcon = ({ size = 10, className }: P) => (
  <Icon size={size} viewBox="0 0 10 10" strokeWidth={1} className={className}>
    <path d="M0.5 0.5l9 9M9.5 0.5l-9 9" />
  </Icon>
);

export const StarIcon = ({ size = 16, filled, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M12 4l2.4 5 5.4.7-4 3.7 1 5.4L12 16.2 7.2 18.8l1-5.4-4-3.7 5.4-.7z" fill={filled ? "currentColor" : "none"} />
  </Icon>
);

export const CopyIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <rect x="8.5" y="8.5" width="11" height="11" rx="2" />
    <path d="M15.5 8.5V6.5a2 2 0 0 0-2-2h-7a2 2 0 0 0-2 2v7a2 2 0 0 0 2 2h2" />
  </Icon>
);

export const FunnelIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M4.5 5.5h15l-5.8 7v5.5l-3.4 1.5v-7z" />
  </Icon>
);

export const ListViewIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M5 7h14M5 12h14M5 17h14" />
  </Icon>
);

export const GalleryIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <rect x="4.5" y="4.5" width="6" height="6" rx="1.5" />
    <rect x="13.5" y="4.5" width="6" height="6" rx="1.5" />
    <rect x="4.5" y="13.5" width="6" height="6" rx="1.5" />
    <rect x="13.5" y="13.5" width="6" height="6" rx="1.5" />
  </Icon>
);

export const ClockIcon = ({ size = 16, filled, className }: P) => (
  <Icon size={size} className={className}>
    <circle cx="12" cy="12" r="7.5" fill={filled ? "currentColor" : "none"} fillOpacity={filled ? 0.2 : undefined} />
    <path d="M12 8v4.2l2.8 1.8" />
  </Icon>
);

export const FolderIcon = ({ size = 16, filled, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M4.5 7.5a2 2 0 0 1 2-2h3.2l2 2h5.8a2 2 0 0 1 2 2v7a2 2 0 0 1-2 2h-11a2 2 0 0 1-2-2z" fill={filled ? "currentColor" : "none"} fillOpacity={filled ? 0.2 : undefined} />
  </Icon>
);

export const FormIcon = ({ size = 16, filled, className }: P) => (
  <Icon size={size} className={className}>
    <rect x="5.5" y="4.5" width="13" height="15" rx="2" fill={filled ? "currentColor" : "none"} fillOpacity={filled ? 0.2 : undefined} />
    <path d="M8.5 9h7M8.5 12.5h7M8.5 16h4" />
  </Icon>
);

export const PlacesIcon = ({ size = 16, filled, className }: P) => (
  <Icon size={size} className={className}>
    <rect x="4.5" y="5.5" width="15" height="13" rx="2" fill={filled ? "currentColor" : "none"} fillOpacity={filled ? 0.2 : undefined} />
    <path d="M4.5 9.5h15M7.5 7.5h.01M10 7.5h.01" />
  </Icon>
);

export const TrashIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M5.5 7.5h13M10 7.5V5.5h4v2M7.5 7.5l.8 11a1.5 1.5 0 0 0 1.5 1.5h4.4a1.5 1.5 0 0 0 1.5-1.5l.8-11M10.5 11v5.5M13.5 11v5.5" />
  </Icon>
);

export const MoreIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <path d="M6.5 12h.01M12 12h.01M17.5 12h.01" strokeWidth={2.6} />
  </Icon>
);

export const PhoneIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <rect x="7" y="3" width="10" height="18" rx="2" />
    <path d="M11 17.5h2" />
  </Icon>
);

export const ComputerIcon = ({ size = 16, className }: P) => (
  <Icon size={size} className={className}>
    <rect x="3" y="4.5" width="18" height="12" rx="1.5" />
    <path d="M9 20h6M12 16.5V20" />
  </Icon>
);
