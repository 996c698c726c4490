import { FilesIcon, MaskIcon, PictureIcon, TextIcon } from "../components/icons";
import type { ClipListItem } from "./clip_item";
import { kindGlyph } from "./clip_labels";

const kGlyphs = { mask: MaskIcon, picture: PictureIcon, files: FilesIcon, text: TextIcon } as const;

/** The glyph of a clip's kind; a masked clip shows the mask whatever its kind. */
export function ClipKindIcon({ clip, size = 16, className }: { clip: Pick<ClipListItem, "kind" | "masked">; size?: number; className?: string }) {
  const Glyph = kGlyphs[kindGlyph(clip)];
  return <Glyph size={size} className={className} />;
}
