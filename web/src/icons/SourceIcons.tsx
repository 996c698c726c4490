import { createContext, useContext, useEffect, useState, useSyncExternalStore, type ReactNode } from "react";

import { useBackend } from "../boot/BackendProvider";
import type { AssignmentTarget, ClipListItem } from "../clips/clip_item";
import { AppGlyphIcon, FieldIcon, PenIcon, WindowsHistoryIcon } from "../components/icons";
import { appIconCache } from "./app_icon_cache";
import { siteIconCache, type SiteIconMode } from "./site_icon_cache";
import { badgeSize, imageLooksDark, siteIconBox, siteLetter, siteLetterColour } from "./site_icon_look";
import "./icons.css";

// The icons of programs and websites in every list, from the window's two caches, and the icons
// of a clip's source and of an assignment's target built on them.

/** A program's icon source from the window's cache, or undefined. */
export function useAppIcon(iconId?: string | null, name?: string | null): string | undefined {
  const bridge = useBackend();
  useEffect(() => appIconCache.bind(bridge), [bridge]);
  useSyncExternalStore(appIconCache.subscribe, appIconCache.snapshot);
  return appIconCache.boundTo(bridge) ? appIconCache.lookup(iconId, name) : undefined;
}

/** A website's icon source; asked for once per mode, in the batch of the current task. */
export function useSiteIcon(domain: string | null | undefined, mode: SiteIconMode | null = "ask"): string | undefined {
  const bridge = useBackend();
  useEffect(() => {
    siteIconCache.bind(bridge);
    if (domain && mode) siteIconCache.request(domain, mode);
  }, [bridge, domain, mode]);
  useSyncExternalStore(siteIconCache.subscribe, siteIconCache.snapshot);
  return domain && siteIconCache.boundTo(bridge) ? siteIconCache.get(domain) : undefined;
}

export function AppIcon({ iconId, name, size = 14 }: { iconId?: string | null; name?: string | null; size?: number }) {
  const source = useAppIcon(iconId, name);
  if (!source) return <AppGlyphIcon size={size} className="app-icon app-icon--glyph" />;
  return <img className="app-icon" src={source} width={size} height={size} alt="" aria-hidden="true" draggable={false} />;
}

/** Pictures that failed to load are not tried again in this window. */
const failedSources = new Set<string>();

export interface SiteIconProps {
  domain: string;
  size?: number;
  badge?: ReactNode;
  /** Only icons already stored, never fetched. */
  keptOnly?: boolean;
}

export function SiteIcon({ domain, size = 16, badge, keptOnly = false }: SiteIconProps) {
  const source = useSiteIcon(domain, keptOnly ? "kept" : "ask");
  const [, setFailed] = useState(0);
  const [dark, setDark] = useState<string | null>(null);
  const { fontSize, radius } = siteIconBox(size);
  const image = source !== undefined && !failedSources.has(source) ? source : undefined;
  const classes = ["site-icon", image && "site-icon--image", image && dark === image && "site-icon--dark"].filter(Boolean).join(" ");
  return (
    <span className={classes} style={{ width: size, height: size, fontSize, borderRadius: radius, background: image ? undefined : siteLetterColour(domain) }} aria-hidden="true">
      {image ? (
        <img
          src={image}
          width={size}
          height={size}
          alt=""
          draggable={false}
          onLoad={(e) => setDark(imageLooksDark(e.currentTarget) ? image : null)}
          onError={() => {
            failedSources.add(image);
            setFailed((n) => n + 1);
          }}
        />
      ) : (
        <span className="drawn" data-text={siteLetter(domain)} />
      )}
      {badge && <span className="site-icon__badge">{badge}</span>}
    </span>
  );
}

type SourceFields = Pick<ClipListItem, "written" | "windowsHistory" | "sourceSite" | "sourceIconId" | "sourceApp">;

export function ClipSourceIcon({ clip, size = 14 }: { clip: SourceFields; size?: number }) {
  if (clip.written) return <PenIcon size={size} />;
  if (clip.windowsHistory) return <WindowsHistoryIcon size={size} />;
  if (clip.sourceSite) return <SiteIcon domain={clip.sourceSite} size={size} />;
  return <AppIcon iconId={clip.sourceIconId} name={clip.sourceApp} size={size} />;
}

export interface TargetBrowser {
  iconId?: string | null;
  name: string;
}

/** The browser a view shows on website targets (the library gives the default browser). */
export const TargetBrowserContext = createContext<TargetBrowser | null>(null);

export function TargetIcon({ target, size = 16 }: { target: AssignmentTarget; size?: number }) {
  const browser = useContext(TargetBrowserContext);
  if (target.kind === "field") return <FieldIcon size={size} className="field-icon" />;
  if (target.kind === "app") return <AppIcon iconId={target.iconId} name={target.name} size={size} />;
  const badge = browser && size >= 20 ? <AppIcon iconId={browser.iconId} name={browser.name} size={badgeSize(size)} /> : undefined;
  return <SiteIcon domain={target.domain} size={size} badge={badge} />;
}

/** A clip's place: the target of its first assignment that is not a field, else its source. */
export function ClipAssignmentIcon({ clip, size = 16 }: { clip: SourceFields & Pick<ClipListItem, "assignments">; size?: number }) {
  const assignment = clip.assignments.find((a) => a.target.kind !== "field");
  return assignment ? <TargetIcon target={assignment.target} size={size} /> : <ClipSourceIcon clip={clip} size={size} />;
}
