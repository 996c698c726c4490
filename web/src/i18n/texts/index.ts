import type { TextPairs } from "./text_pairs";
import { help } from "./help";
import { common } from "./common";
import { textMenu } from "./text_menu";
import { popup } from "./popup";
import { clip } from "./clip";
import { time } from "./time";
import { queue } from "./queue";
import { transform } from "./transform";
import { edit } from "./edit";
import { placeholders } from "./placeholders";
import { toast } from "./toast";
import { pickBar } from "./pick_bar";
import { reminder } from "./reminder";
import { notice } from "./notice";
import { settings } from "./settings";
import { welcome } from "./welcome";
import { keys } from "./keys";
import { general } from "./general";
import { transforms } from "./transforms";
import { privacy } from "./privacy";
import { browser } from "./browser";
import { appearance } from "./appearance";
import { sync } from "./sync";
import { dialog } from "./dialog";
import { transfer } from "./transfer";
import { library } from "./library";
import { windowPage } from "./window_page";

/** Every group of the table in its order; each text as [English, German]. */
export const kTextGroups = { help, common, textMenu, popup, clip, time, queue, transform, edit, placeholders, toast, pickBar, reminder, notice, settings, welcome, keys, general, transforms, privacy, browser, appearance, sync, dialog, transfer, library, windowPage } as const satisfies Record<string, TextPairs>;

/** The dotted keys of the texts below `T`, each prefixed by `P`. */
type KeysOf<T, P extends string> = {
  [K in keyof T & string]: T[K] extends readonly [string, string] ? `${P}${K}` : KeysOf<T[K], `${P}${K}.`>;
}[keyof T & string];

/** Every key of the table: a view can name only a text that exists. */
export type TextKey = KeysOf<typeof kTextGroups, "">;
