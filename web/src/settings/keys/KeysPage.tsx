import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";

import { useBackend } from "../../boot/BackendProvider";
import { clipTitle } from "../../clips/clip_labels";
import type { ClipListItem } from "../../clips/clip_item";
import { Button } from "../../components/controls";
import { ConfirmDialog } from "../../components/Dialog";
import { BoltIcon, KeyboardIcon, LinesIcon, ListViewIcon, MagnifierIcon } from "../../components/icons";
import { SearchHelpLabel } from "../../help/help_elements";
import { useTranslator, type TextArgs, type TextKey } from "../../i18n/translate";
import {
  chordProblem,
  defaultKeyBindings,
  digitForm,
  extraStoredEntries,
  fixedCommands,
  keyCaps,
  keyGroups,
  keyNameList,
  resolveKeyBindings,
  storedKeyBindings,
  type ChordProblem,
  type KeyBindings,
  type KeyCommand,
} from "../../keys/key_names";
import { useToasts } from "../../toast/ToastProvider";
import { chordText } from "../../windows/popup/popup_keys";
import { ErrorLine, Expander, RemoveButton, ResetButton, RowCard, TextField } from "../row_controls";
import type { SectionPageProps } from "../SettingsView";
import { SettingsPageHead } from "../SettingsPageHead";
import { useSettingsView } from "../SettingsProvider";
import { startJump } from "../search/search_jump";
import { chordParts, commitMessage, fieldChordText, fieldWarnings, holdsCtrlAlt, hotkeyChordText, hotkeyWarnings, isLoneModifier, popupWarnings, type AltGraphFinding, type ChordKeyEvent, type Warning } from "./chord_text";
import { CommandQueue } from "./command_queue";
import { ChordChips, HotkeyRow, KeyRow, WarningMark, warningText, type Failure } from "./keys_rows";
import "./keys.css";

// The shortcuts page: the system-wide hotkeys (recorded by the program while the page listens),
// the input-field keys, the field search's start, and the popup's keys. One thing records at a
// time on the whole page; every recording command goes through one queue; a generation number
// lets a late warning see that something newer was applied and stay away.

export type Slot = "popup" | "pasteNext" | "copyToQueue" | "cutToQueue" | "openMain" | "clipboardQuick" | "fieldSearch";
type Role = "accept" | "toggle";
type Token = `hotkey:${Slot}` | `field:${Role}` | KeyCommand;

const kSlotKeys: Record<Slot, string> = {
  popup: "hotkey",
  pasteNext: "pasteNextHotkey",
  copyToQueue: "copyToQueueHotkey",
  cutToQueue: "cutToQueueHotkey",
  openMain: "openMainHotkey",
  clipboardQuick: "clipboardQuickHotkey",
  fieldSearch: "fieldSearchHotkey",
};

const kGlobalRows: { slot: Slot; title: TextKey; icon: ReactNode }[] = [
  { slot: "popup", title: "general.hotkey", icon: <KeyboardIcon size={16} /> },
  { slot: "pasteNext", title: "general.hotkeyPasteNext", icon: <LinesIcon size={16} /> },
  { slot: "copyToQueue", title: "general.hotkeyCopyToQueue", icon: <LinesIcon size={16} /> },
  { slot: "cutToQueue", title: "general.hotkeyCutToQueue", icon: <LinesIcon size={16} /> },
  { slot: "openMain", title: "general.hotkeyOpenMain", icon: <ListViewIcon size={16} /> },
  { slot: "clipboardQuick", title: "general.hotkeyClipboardQuick", icon: <BoltIcon size={16} /> },
];

const kRoleKeys: Record<Role, string> = { accept: "fieldAcceptKey", toggle: "fieldToggleKey" };
const kModes = ["trigger", "hotkey", "both"] as const;
type Mode = (typeof kModes)[number];
const kDefaultTrigger = "qqq";
const kUndoMs = 6000;
const kFixed = new Set<KeyCommand>(fixedCommands);

const helpOf = (slot: Slot) => (slot === "fieldSearch" ? "field-search" : "change-shortcut");

function keyFacts(e: KeyboardEvent): ChordKeyEvent {
  return {
    key: e.key,
    code: e.code,
    keyCode: e.keyCode,
    ctrlKey: e.ctrlKey,
    altKey: e.altKey,
    shiftKey: e.shiftKey,
    metaKey: e.metaKey,
    isComposing: e.isComposing,
    altGraph: typeof e.getModifierState === "function" && e.getModifierState("AltGraph"),
  };
}

function readFindings(value: unknown): AltGraphFinding[] | null {
  if (!Array.isArray(value)) return null;
  return value.filter((f): f is AltGraphFinding => typeof f === "object" && f !== null && typeof (f as AltGraphFinding).kind === "string");
}

/** Listens to every key press on the window while active, before anything else sees it. */
function useRecorder(active: boolean, onKey: (e: KeyboardEvent) => void, onStop: () => void) {
  const latest = useRef({ onKey, onStop });
  latest.current = { onKey, onStop };
  useEffect(() => {
    if (!active) return;
    const key = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      if (e.key === "Escape") return latest.current.onStop();
      if (isLoneModifier(e.key)) return;
      latest.current.onKey(e);
    };
    const blur = () => latest.current.onStop();
    window.addEventListener("keydown", key, true);
    window.addEventListener("blur", blur);
    return () => {
      window.removeEventListener("keydown", key, true);
      window.removeEventListener("blur", blur);
    };
  }, [active]);
}

interface PopupError {
  command: KeyCommand;
  problem: ChordProblem;
}

export interface KeysPageProps extends Pick<SectionPageProps, "intent" | "onIntentHandled"> {
  /** Only the popup hotkey with its Explorer row, as the welcome page shows it. */
  popupOnly?: boolean;
  /** True ends a running recording (the welcome page's finish). */
  stopRecording?: boolean;
}

export function KeysPage({ intent, onIntentHandled, popupOnly = false, stopRecording = false }: KeysPageProps) {
  const t = useTranslator();
  const bridge = useBackend();
  const toasts = useToasts();
  const { view, update, isManaged } = useSettingsView();
  const settings = view?.settings ?? {};
  const latest = useRef(settings);
  latest.current = settings;
  const [queue] = useState(() => new CommandQueue());
  const generation = useRef(0);
  const [token, setTokenState] = useState<Token | null>(null);
  const tokenNow = useRef<Token | null>(null);
  const mounted = useRef(true);
  const recordingSerial = useRef(0);
  const warningToast = useRef<number | null>(null);
  const [popupError, setPopupError] = useState<PopupError | null>(null);
  const [fieldError, setFieldError] = useState<{ role: Role; key: TextKey } | null>(null);
  const [altGraph, setAltGraph] = useState<Record<string, AltGraphFinding[] | null>>({});

  useEffect(() => {
    mounted.current = true;
    return () => void (mounted.current = false);
  }, []);

  const setToken = useCallback((next: Token | null) => {
    tokenNow.current = next;
    setTokenState(next);
    if (next !== null) {
      // Arming a new recording clears a popup key's problem and drops an offered warning.
      setPopupError(null);
      if (warningToast.current !== null) toasts.dismiss(warningToast.current);
      warningToast.current = null;
    }
  }, [toasts]);
  const stopIf = useCallback((mine: Token) => tokenNow.current === mine && setToken(null), [setToken]);
  useEffect(() => {
    if (stopRecording && tokenNow.current !== null) setToken(null);
  }, [stopRecording, setToken]);

  const defaults = (view?.keyDefaults ?? {}) as Record<string, string>;
  const storedChord = (key: string) => (typeof latest.current[key] === "string" ? (latest.current[key] as string) : "");
  const chordOf = (key: string) => (typeof settings[key] === "string" ? (settings[key] as string) : "");
  const partsOf = (key: string): string[] => {
    const parts = view?.[`${key}Parts`];
    return Array.isArray(parts) ? parts.filter((p): p is string => typeof p === "string") : chordParts(chordOf(key));
  };
  const busy = token !== null;

  const showError = (key: TextKey, help?: string, args?: TextArgs) => toasts.showKey(key, args, { status: "error", help });
  const failed = (slot: Slot) => showError("general.hotkeyFailed", helpOf(slot));

  const offerWarnings = (warnings: readonly Warning[], undo: () => void) => {
    if (warnings.length === 0) return;
    let used = false;
    const id = toasts.show(warningText(warnings, t), {
      status: "warning",
      ms: kUndoMs,
      action: {
        label: t("toast.undo"),
        onClick: () => {
          if (used) return;
          used = true;
          toasts.dismiss(id);
          undo();
        },
      },
    });
    warningToast.current = id;
  };
  const offerUndo = (key: TextKey, undo: () => void) => {
    let used = false;
    const id = toasts.show(t(key), {
      ms: kUndoMs,
      action: {
        label: t("toast.undo"),
        onClick: () => {
          if (used) return;
          used = true;
          toasts.dismiss(id);
          undo();
        },
      },
    });
  };

  // Applying a chord without recording (reset, undo): empty and Win+V through the settings, any
  // other through begin, commit and cancel.
  const applyChord = (slot: Slot, chord: string, onRegistered?: () => void) => {
    generation.current++;
    const key = kSlotKeys[slot];
    if (chord === "" || chord === "Win+V") {
      void queue.run(() => update({ [key]: chord })).then((saved) => (saved ? onRegistered?.() : failed(slot)));
      return;
    }
    void queue.run(() => bridge.invoke("hotkey_record_begin", { slot })).catch(() => undefined);
    const commit = queue.run(() => bridge.invoke<unknown>("hotkey_record_commit", { slot, text: chord }));
    void queue.run(() => bridge.invoke("hotkey_record_cancel", { slot })).catch(() => undefined);
    commit.then(
      (status) => {
        const message = commitMessage(status, chord);
        if (!message) return onRegistered?.();
        if (mounted.current && tokenNow.current === null) showError(message, helpOf(slot));
      },
      () => mounted.current && failed(slot),
    );
  };

  const resetSlot = (slot: Slot) => {
    const previous = storedChord(kSlotKeys[slot]);
    applyChord(slot, defaults[kSlotKeys[slot]] ?? "", () => offerUndo("keys.resetOneDone", () => applyChord(slot, previous)));
  };

  // Recording a system-wide hotkey slot.
  const hotkeySlot = token?.startsWith("hotkey:") ? (token.slice(7) as Slot) : null;
  const hotkeyMark = useRef<"clear" | "winV" | null>(null);
  const hotkeyTaken = useRef(false);
  useEffect(() => {
    if (!hotkeySlot) return;
    const mine = `hotkey:${hotkeySlot}` as Token;
    const serial = ++recordingSerial.current;
    generation.current++;
    hotkeyMark.current = null;
    hotkeyTaken.current = false;
    queue.run(() => bridge.invoke("hotkey_record_begin", { slot: hotkeySlot })).catch(() => {
      if (recordingSerial.current !== serial || tokenNow.current !== mine) return;
      failed(hotkeySlot);
      stopIf(mine);
    });
    return () => {
      const slot = hotkeySlot;
      void queue.run(() => bridge.invoke("hotkey_record_cancel", { slot })).catch(() => undefined);
      const mark = hotkeyMark.current;
      if (mark)
        void queue
          .run(() => update({ [kSlotKeys[slot]]: mark === "winV" ? "Win+V" : "" }))
          .then((saved) => !saved && failed(slot));
    };
    // The recording's own start and end; its helpers read the latest state through refs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [hotkeySlot]);

  const commitHotkey = (slot: Slot, chord: string, typed: string) => {
    const serial = recordingSerial.current;
    const previous = storedChord(kSlotKeys[slot]);
    const mine = generation.current;
    const probe = holdsCtrlAlt(chord)
      ? bridge.invoke<unknown>("hotkey_alt_graph_typing", { text: chord }).then(readFindings, () => null)
      : Promise.resolve(null);
    const current = () => mounted.current && recordingSerial.current === serial && tokenNow.current === null;
    queue.run(() => bridge.invoke<unknown>("hotkey_record_commit", { slot, text: chord })).then(
      async (status) => {
        const message = commitMessage(status, chord);
        if (message) {
          if (current()) showError(message, helpOf(slot));
          return;
        }
        const findings = await probe;
        if (generation.current !== mine || !current()) return;
        const stored = storedChord(kSlotKeys[slot]);
        if (stored !== chord && stored !== previous) return;
        offerWarnings(hotkeyWarnings(chord, findings, typed), () => applyChord(slot, previous));
      },
      () => current() && failed(slot),
    );
  };

  useRecorder(
    hotkeySlot !== null,
    (e) => {
      if (!hotkeySlot || hotkeyTaken.current) return;
      const mine = `hotkey:${hotkeySlot}` as Token;
      const facts = keyFacts(e);
      if ((e.key === "Backspace" || e.key === "Delete") && !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey && !facts.altGraph) {
        if (hotkeySlot === "popup") return;
        hotkeyMark.current = "clear";
        return stopIf(mine);
      }
      const chord = hotkeyChordText(facts);
      if (!chord) return;
      if (hotkeySlot === "popup" && chord === "Win+V") {
        hotkeyMark.current = "winV";
        return stopIf(mine);
      }
      hotkeyTaken.current = true;
      commitHotkey(hotkeySlot, chord, e.key);
      stopIf(mine);
    },
    () => token && stopIf(token),
  );

  // Recording an input-field key: a problem keeps the recording going.
  const fieldRole = token?.startsWith("field:") ? (token.slice(6) as Role) : null;
  const fieldPending = useRef(false);
  const applyFieldKey = (role: Role, chord: string, onSaved?: () => void) => {
    generation.current++;
    void queue.run(() => bridge.invoke("field_key_record_begin", { role })).catch(() => undefined);
    const commit = queue.run(() => bridge.invoke<Record<string, unknown>>("field_key_record_commit", { role, text: chord }));
    void queue.run(() => bridge.invoke("field_key_record_cancel", { role })).catch(() => undefined);
    commit.then(
      (answer) => {
        if (answer?.status === "saved") return onSaved?.();
        if (answer?.status === "problem") setFieldError({ role, key: `keys.fieldProblem.${String(answer.problem)}` as TextKey });
        else setFieldError({ role, key: "general.hotkeyFailed" });
      },
      () => setFieldError({ role, key: "general.hotkeyFailed" }),
    );
  };
  useEffect(() => {
    if (!fieldRole) return;
    const mine = `field:${fieldRole}` as Token;
    generation.current++;
    fieldPending.current = false;
    setFieldError(null);
    queue.run(() => bridge.invoke("field_key_record_begin", { role: fieldRole })).catch(() => {
      if (tokenNow.current !== mine) return;
      setFieldError({ role: fieldRole, key: "general.hotkeyFailed" });
      stopIf(mine);
    });
    return () => void queue.run(() => bridge.invoke("field_key_record_cancel", { role: fieldRole })).catch(() => undefined);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [fieldRole]);
  useRecorder(
    fieldRole !== null,
    (e) => {
      if (!fieldRole || fieldPending.current) return;
      const mine = `field:${fieldRole}` as Token;
      const chord = fieldChordText(keyFacts(e));
      if (!chord) return;
      const previous = storedChord(kRoleKeys[fieldRole]);
      fieldPending.current = true;
      queue.run(() => bridge.invoke<Record<string, unknown>>("field_key_record_commit", { role: fieldRole, text: chord })).then(
        (answer) => {
          fieldPending.current = false;
          if (tokenNow.current !== mine) return;
          if (answer?.status === "saved") {
            setFieldError(null);
            stopIf(mine);
            const role = fieldRole;
            offerWarnings(fieldWarnings(chord), () => applyFieldKey(role, previous));
          } else if (answer?.status === "problem") setFieldError({ role: fieldRole, key: `keys.fieldProblem.${String(answer.problem)}` as TextKey });
          else {
            setFieldError({ role: fieldRole, key: "general.hotkeyFailed" });
            stopIf(mine);
          }
        },
        () => {
          fieldPending.current = false;
          if (tokenNow.current !== mine) return;
          setFieldError({ role: fieldRole, key: "general.hotkeyFailed" });
          stopIf(mine);
        },
      );
    },
    () => token && stopIf(token),
  );
  const resetField = (role: Role) => {
    const previous = storedChord(kRoleKeys[role]);
    setFieldError(null);
    applyFieldKey(role, defaults[kRoleKeys[role]] ?? "", () => offerUndo("keys.resetOneDone", () => applyFieldKey(role, previous)));
  };

  // The popup's keys: the bindings in effect, saved as the overrides plus unknown entries.
  const storedBindings = settings.keybindings as Record<string, unknown> | undefined;
  const bindings = useMemo(() => resolveKeyBindings(storedBindings), [storedBindings]);
  const popupCommand = token && !token.includes(":") ? (token as KeyCommand) : null;
  const saveBindings = (next: KeyBindings) =>
    update({ keybindings: { ...extraStoredEntries(latest.current.keybindings as Record<string, unknown> | undefined), ...storedKeyBindings(next) } });
  const restoreBindings = (changes: readonly { command: KeyCommand; chord: string }[]) => {
    const next = { ...resolveKeyBindings(latest.current.keybindings as Record<string, unknown> | undefined) };
    for (const { command, chord } of changes) {
      const problem = chordProblem(command, chord, next);
      if (problem) {
        setPopupError({ command, problem });
        continue;
      }
      next[command] = digitForm(command, chord) ?? chord;
    }
    void saveBindings(next);
  };
  useRecorder(
    popupCommand !== null,
    (e) => {
      if (!popupCommand) return;
      const chord = chordText(e);
      const problem = chordProblem(popupCommand, chord, bindings);
      stopIf(popupCommand);
      if (problem) {
        setPopupError({ command: popupCommand, problem });
        return;
      }
      const previous = bindings[popupCommand];
      const command = popupCommand;
      void saveBindings({ ...bindings, [command]: digitForm(command, chord)! }).then((saved) => {
        if (saved) offerWarnings(popupWarnings(chord), () => restoreBindings([{ command, chord: previous }]));
      });
    },
    () => token && stopIf(token),
  );
  const resetCommand = (command: KeyCommand) => {
    const chord = defaultKeyBindings[command];
    const changes: { command: KeyCommand; chord: string }[] = [];
    const next = { ...bindings };
    if (next[command] !== chord) changes.push({ command, chord: next[command] });
    next[command] = chord;
    for (const other of Object.keys(next) as KeyCommand[]) {
      if (other === command || next[other] !== chord || kFixed.has(other)) continue;
      changes.push({ command: other, chord: next[other] });
      next[other] = defaultKeyBindings[other];
    }
    setPopupError(null);
    void saveBindings(next).then((saved) => saved && offerUndo("keys.resetOneDone", () => restoreBindings(changes)));
  };

  // The field search: its mode, trigger word and hotkey.
  const mode: Mode = kModes.includes(settings.fieldSearchMode as Mode) ? (settings.fieldSearchMode as Mode) : "trigger";
  const trigger = typeof settings.fieldSearchTrigger === "string" ? settings.fieldSearchTrigger : kDefaultTrigger;
  const [edit, setEdit] = useState<string | null>(null);
  const [triggerError, setTriggerError] = useState<{ key: TextKey; args?: TextArgs } | null>(null);
  useEffect(() => {
    setEdit(null);
    setTriggerError(null);
  }, [trigger]);
  const cycleMode = () => {
    if (hotkeySlot === "fieldSearch") return;
    generation.current++;
    setEdit(null);
    setTriggerError(null);
    void update({ fieldSearchMode: kModes[(kModes.indexOf(mode) + 1) % kModes.length] });
  };
  const setTrigger = (text: string) => bridge.invoke<Record<string, unknown>>("field_search_trigger_set", { text });
  const triggerBusy = useRef(false);
  const commitTrigger = async () => {
    if (edit === null || triggerBusy.current) return;
    const text = edit.trim();
    if (text === trigger) {
      setEdit(null);
      return;
    }
    generation.current++;
    let answer: Record<string, unknown> | null;
    triggerBusy.current = true;
    try {
      answer = await setTrigger(text);
    } catch {
      answer = null;
    } finally {
      triggerBusy.current = false;
    }
    const status = answer?.status;
    if (status === "set" || status === "removed") {
      setEdit(null);
      setTriggerError(null);
    } else if (status === "taken") setTriggerError({ key: "library.toast.triggerTaken", args: { name: clipTitle((answer?.by ?? {}) as ClipListItem, t) } });
    else if (status === "tooShort") setTriggerError({ key: "library.toast.triggerTooShort" });
    else if (status === "tooLong") setTriggerError({ key: "library.toast.triggerTooLong" });
    else if (status === "space") setTriggerError({ key: "library.toast.triggerSpace" });
    else setTriggerError({ key: "library.toast.actionFailed" });
  };
  const resetFieldSearch = async () => {
    generation.current++;
    const before = { mode, trigger };
    if (mode !== "trigger") await update({ fieldSearchMode: "trigger" });
    if (trigger !== kDefaultTrigger) await setTrigger(kDefaultTrigger).catch(() => null);
    offerUndo("keys.resetOneDone", () => {
      generation.current++;
      if (before.mode !== "trigger") void update({ fieldSearchMode: before.mode });
      if (before.trigger !== kDefaultTrigger) void setTrigger(before.trigger).catch(() => null);
    });
  };

  // Reset all, with an undo that puts every key and the trigger back.
  const defaultKeys = Object.keys(defaults);
  const popupChanged = Object.keys(storedKeyBindings(bindings)).length > 0;
  const anyChanged = popupChanged || defaultKeys.some((key) => chordOf(key) !== defaults[key]) || mode !== "trigger" || trigger !== kDefaultTrigger;
  const resetAll = async () => {
    setPopupError(null);
    setFieldError(null);
    setTriggerError(null);
    generation.current++;
    const now = latest.current;
    const snapshot: Record<string, unknown> = { keybindings: now.keybindings ?? {}, fieldSearchMode: now.fieldSearchMode ?? "trigger" };
    for (const key of defaultKeys) snapshot[key] = now[key] ?? "";
    const previousTrigger = trigger;
    const reset: Record<string, unknown> = { ...defaults, fieldSearchMode: "trigger", keybindings: extraStoredEntries(now.keybindings as Record<string, unknown> | undefined) };
    const saved = await update(reset);
    if (!saved) return;
    if (previousTrigger !== kDefaultTrigger) await setTrigger(kDefaultTrigger).catch(() => null);
    offerUndo("keys.resetAllDone", () => {
      generation.current++;
      void update(snapshot).then((back) => {
        if (back && previousTrigger !== kDefaultTrigger) void setTrigger(previousTrigger).catch(() => null);
      });
    });
  };

  // The layout probe of the shown rows with Ctrl and Alt, again whenever the window gets the focus.
  const probeChords = [...kGlobalRows.map((r) => chordOf(kSlotKeys[r.slot])), chordOf(kSlotKeys.fieldSearch)].filter(holdsCtrlAlt);
  const probeKey = [...new Set(probeChords)].sort().join("\n");
  useEffect(() => {
    const chords = probeKey === "" ? [] : probeKey.split("\n");
    let live = true;
    const probe = (all: readonly string[]) => {
      for (const chord of all)
        bridge.invoke<unknown>("hotkey_alt_graph_typing", { text: chord }).then(
          (answer) => live && setAltGraph((old) => ({ ...old, [chord]: readFindings(answer) })),
          () => live && setAltGraph((old) => ({ ...old, [chord]: null })),
        );
    };
    probe(chords.filter((c) => !(c in altGraphNow.current)));
    const again = () => probe(chords);
    window.addEventListener("focus", again);
    return () => {
      live = false;
      window.removeEventListener("focus", again);
    };
  }, [bridge, probeKey]);
  const altGraphNow = useRef(altGraph);
  altGraphNow.current = altGraph;

  // Intents jump to the field keys or the trigger row; clearing the intent leaves the jump running.
  const cancelJump = useRef<(() => void) | null>(null);
  useEffect(() => () => cancelJump.current?.(), []);
  useEffect(() => {
    if (!view || (intent !== "showFieldKeys" && intent !== "showTriggers")) return;
    onIntentHandled();
    cancelJump.current?.();
    cancelJump.current = startJump(() => document.querySelector<HTMLElement>(".settings-content"), intent === "showFieldKeys" ? "keys.groupFields" : "keys.cmd.fieldAccept", []);
  }, [view, intent, onIntentHandled]);

  const conflicts = new Set(Array.isArray(view?.hotkeyConflicts) ? (view.hotkeyConflicts as unknown[]) : []);
  const winV = (view?.winV ?? {}) as { route?: string; explorerRestartPending?: boolean };
  const [restart, setRestart] = useState<"ask" | "running" | "failed" | null>(null);
  const restartExplorer = async () => {
    setRestart("running");
    try {
      await bridge.invoke("win_v_restart_explorer");
      setRestart(null);
    } catch {
      setRestart("failed");
    }
  };

  const markOf = (slot: Slot, title: string, chord: string) => {
    const recording = token === `hotkey:${slot}`;
    let failure: Failure | null = null;
    if (conflicts.has(slot) && !recording) failure = { kind: "taken", reason: "general.hotkeyConflict" };
    else if (slot === "popup" && chord === "Win+V" && winV.route === "unavailable" && !busy) failure = { kind: "refused", reason: "keys.winVFailed" };
    const warnings = recording || (slot === "popup" && chord === "Win+V") ? [] : hotkeyWarnings(chord, holdsCtrlAlt(chord) ? (altGraph[chord] ?? null) : null);
    return <WarningMark row={title} failure={failure} warnings={warnings} help={helpOf(slot)} />;
  };

  const hotkeyRow = (slot: Slot, title: string, icon?: ReactNode) => {
    const key = kSlotKeys[slot];
    const chord = chordOf(key);
    const recording = token === `hotkey:${slot}`;
    let info: string | undefined;
    let subtitle: ReactNode;
    if (slot === "popup" && !busy && chord === "Win+V") {
      if (winV.route === "hotkey") info = t("keys.winVActive");
      else if (winV.route === "hook") subtitle = winV.explorerRestartPending ? t("keys.winVBridge") : t("keys.winVHookOnly");
    }
    return (
      <HotkeyRow
        key={slot}
        searchId={`keys.hotkey.${slot}`}
        title={title}
        icon={icon}
        info={info}
        subtitle={subtitle}
        parts={partsOf(key)}
        recording={recording}
        busy={busy}
        changed={chord !== (defaults[key] ?? "")}
        required={slot === "popup"}
        mark={markOf(slot, title, chord)}
        onRecord={() => setToken(`hotkey:${slot}`)}
        onStop={() => stopIf(`hotkey:${slot}`)}
        onRemove={() => {
          hotkeyMark.current = "clear";
          stopIf(`hotkey:${slot}`);
        }}
        onReset={() => resetSlot(slot)}
      />
    );
  };

  const explorerRow = winV.explorerRestartPending === true && !busy && (
    <RowCard
      className="keys-explorer"
      title={chordOf("hotkey") === "Win+V" ? t("keys.winVRestartTitle") : t("keys.winVRestoreTitle")}
      subtitle={restart === "failed" ? <ErrorLine role="alert" message={t("keys.winVRestartFailed")} help="global-shortcuts" /> : undefined}
      trailing={
        <Button disabled={restart === "running"} onClick={() => setRestart("ask")}>
          {restart === "running" ? t("keys.winVRestarting") : t("keys.winVRestart")}
        </Button>
      }
    />
  );

  // The field keys' part.
  const fieldsManaged = isManaged("disableFieldAssignments") || isManaged("disableAssignments");
  const triggersManaged = isManaged("disableTriggers");
  const [fieldsOpen, setFieldsOpen] = useState(false);
  const [openGroups, setOpenGroups] = useState<ReadonlySet<string>>(() => new Set());
  const acceptNames = keyNameList(partsOf("fieldAcceptKey"), t);
  const fieldSearchRecording = token === "hotkey:fieldSearch";
  const fieldSearchChord = chordOf(kSlotKeys.fieldSearch);

  const fieldRow = (role: Role) => {
    const key = kRoleKeys[role];
    const command = role === "accept" ? "fieldAccept" : "fieldToggle";
    const title = t(`keys.cmd.${command}`);
    const recording = token === `field:${role}`;
    const chord = chordOf(key);
    const error = fieldError?.role === role ? fieldError.key : null;
    return (
      <KeyRow
        key={role}
        searchId={`keys.cmd.${command}`}
        title={title}
        caps={partsOf(key).map((part) => keyNameList([part], t))}
        subtitle={error ? <ErrorLine role="alert" message={t(error)} help="field-shortcuts" /> : undefined}
        recording={recording}
        changed={chord !== (defaults[key] ?? "")}
        resetDisabled={busy}
        disabled={fieldsManaged}
        lockedHint={fieldsManaged ? t("common.unavailable") : undefined}
        mark={!recording && <WarningMark row={title} warnings={fieldWarnings(chord)} help="field-shortcuts" />}
        onRecord={() => setToken(`field:${role}`)}
        onStop={() => stopIf(`field:${role}`)}
        onReset={() => resetField(role)}
      />
    );
  };

  const modeNext = kModes[(kModes.indexOf(mode) + 1) % kModes.length];
  const fieldSearchRow = (
    <RowCard
      data-search-id="keys.fieldSearchTrigger"
      className={fieldSearchRecording ? "keys-row keys-row--recording" : "keys-row"}
      disabled={triggersManaged}
      title={<SearchHelpLabel searchId="keys.fieldSearchTrigger">{t("keys.fieldSearch")}</SearchHelpLabel>}
      subtitle={
        triggersManaged ? (
          t("keys.triggersManaged")
        ) : triggerError ? (
          <ErrorLine role="alert" message={t(triggerError.key, triggerError.args)} help="field-search" />
        ) : undefined
      }
      trailing={
        <>
          <Button
            variant="icon"
            size={32}
            className={mode === "both" ? "keys-mode keys-mode--both" : "keys-mode"}
            style={mode === "both" ? { width: 52 } : undefined}
            aria-label={t(`keys.fieldSearchMode.${mode}`)}
            title={t(`keys.fieldSearchModeNext.${modeNext}`)}
            aria-disabled={fieldSearchRecording ? true : undefined}
            disabled={triggersManaged}
            onClick={cycleMode}
          >
            {mode !== "hotkey" && <KeyboardIcon size={16} />}
            {mode !== "trigger" && <MagnifierIcon size={16} />}
          </Button>
          {mode !== "hotkey" && (
            <TextField
              className="keys-trigger-field"
              aria-label={t("keys.fieldSearchTrigger")}
              placeholder={t("keys.fieldSearchTriggerNone")}
              title={t("keys.fieldSearchTriggerHint", { keys: acceptNames })}
              invalid={triggerError !== null}
              disabled={triggersManaged}
              value={edit ?? trigger}
              onChange={(e) => {
                setEdit(e.target.value);
                setTriggerError(null);
              }}
              onBlur={() => void commitTrigger()}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  void commitTrigger();
                } else if (e.key === "Escape" && edit !== null) {
                  e.preventDefault();
                  e.stopPropagation();
                  setEdit(null);
                  setTriggerError(null);
                }
              }}
            />
          )}
          {mode !== "trigger" && (
            <>
              {!fieldSearchRecording && markOf("fieldSearch", t("keys.fieldSearch"), fieldSearchChord)}
              {!fieldSearchRecording && (
                <span title={t("keys.fieldSearchHotkeyHint")}>
                  <ChordChips parts={partsOf(kSlotKeys.fieldSearch)} />
                </span>
              )}
              <Button
                className={fieldSearchRecording ? "keys-change btn--recording" : "keys-change"}
                aria-pressed={fieldSearchRecording}
                aria-label={`${fieldSearchRecording ? t("general.hotkeyRecording") : t("general.hotkeyChange")}: ${t("general.hotkeyFieldSearch")}`}
                disabled={triggersManaged}
                onClick={() => (fieldSearchRecording ? stopIf("hotkey:fieldSearch") : setToken("hotkey:fieldSearch"))}
              >
                {fieldSearchRecording ? t("general.hotkeyRecording") : t("general.hotkeyChange")}
              </Button>
              <span className="sr-only" role="status" aria-live="polite">
                {fieldSearchRecording ? t("keys.recording") : ""}
              </span>
            </>
          )}
          {fieldSearchRecording ? (
            <RemoveButton
              label={t("keys.fieldSearch")}
              onRemove={() => {
                hotkeyMark.current = "clear";
                stopIf("hotkey:fieldSearch");
              }}
            />
          ) : (
            <ResetButton label={t("keys.fieldSearch")} changed={mode !== "trigger" || trigger !== kDefaultTrigger} disabled={busy || triggersManaged} onReset={() => void resetFieldSearch()} />
          )}
        </>
      }
    />
  );

  const commandRow = (command: KeyCommand) => {
    const title = t(`keys.cmd.${command}` as TextKey);
    const fixed = kFixed.has(command);
    const chord = bindings[command];
    const error = popupError?.command === command ? popupError.problem : null;
    const hint = ["moveDown", "moveUp", "moveTop", "moveBottom", "movePageUp", "movePageDown"].includes(command)
      ? t("keys.movesHint")
      : command === "openRowMenu"
        ? t("keys.menuKeyHint")
        : undefined;
    return (
      <KeyRow
        key={command}
        searchId={`keys.cmd.${command}`}
        title={title}
        hint={hint}
        caps={keyCaps(chord, t)}
        subtitle={error ? <ErrorLine role="alert" message={t(`keys.problem.${error}` as TextKey)} help="change-shortcut" /> : undefined}
        recording={token === command}
        changed={chord !== defaultKeyBindings[command]}
        fixed={fixed}
        mark={<WarningMark row={title} warnings={popupWarnings(chord)} help="change-shortcut" />}
        onRecord={() => setToken(command)}
        onStop={() => stopIf(command)}
        onReset={() => resetCommand(command)}
      />
    );
  };

  const explorerQuestion = restart === "ask" && (
    <ConfirmDialog
      title={t("keys.winVRestartAsk")}
      text={t("keys.winVRestartBody")}
      confirmLabel={t("keys.winVRestartConfirm")}
      onConfirm={() => void restartExplorer()}
      onCancel={() => setRestart(null)}
    />
  );

  if (popupOnly)
    return (
      <div className="keys-slot">
        {hotkeyRow(kGlobalRows[0].slot, t(kGlobalRows[0].title), kGlobalRows[0].icon)}
        {chordOf("hotkey") === "Win+V" && explorerRow}
        {explorerQuestion}
      </div>
    );

  return (
    <section className="settings-page keys-page" aria-labelledby="keys-title">
      <SettingsPageHead title={<span id="keys-title">{t("settings.tab.keys")}</span>} />

      <h2 className="section-title section-title--solo">
        <SearchHelpLabel searchId="keys.hotkey.popup">{t("keys.groupGlobal")}</SearchHelpLabel>
      </h2>
      <div className="section-list">
        {kGlobalRows.map(({ slot, title, icon }) => (
          <div key={slot} className="keys-slot">
            {hotkeyRow(slot, t(title), icon)}
            {slot === "popup" && explorerRow}
          </div>
        ))}
      </div>

      <div className="section-list keys-groups">
        {keyGroups.map((group) => {
          const id = `keys-group-${group.title.slice(5)}`;
          const allFixed = group.commands.every((c) => kFixed.has(c));
          const held = group.commands.some((c) => token === c || popupError?.command === c);
          return (
            <Expander
              key={group.title}
              panelId={id}
              title={<SearchHelpLabel searchId={group.title}>{t(group.title)}</SearchHelpLabel>}
              label={t(group.title)}
              info={allFixed ? t("keys.groupNavigationSub") : undefined}
              summary={t("keys.count", { n: group.commands.length })}
              open={openGroups.has(group.title)}
              disabled={held}
              searchId={group.title}
              onToggle={() =>
                setOpenGroups((old) => {
                  const next = new Set(old);
                  if (next.has(group.title)) next.delete(group.title);
                  else next.add(group.title);
                  return next;
                })
              }
            >
              {group.commands.map(commandRow)}
            </Expander>
          );
        })}

        <Expander
          panelId="keys-fields"
          title={<SearchHelpLabel searchId="keys.groupFields">{t("keys.groupFields")}</SearchHelpLabel>}
          label={t("keys.groupFields")}
          subtitle={fieldsManaged ? t("keys.fieldsManaged") : undefined}
          summary={t("keys.count", { n: 4 })}
          open={fieldsOpen}
          disabled={fieldRole !== null || fieldSearchRecording}
          searchId="keys.groupFields"
          onToggle={() => setFieldsOpen((o) => !o)}
        >
          {fieldSearchRow}
          {fieldRow("accept")}
          {fieldRow("toggle")}
          <KeyRow
            searchId="keys.cmd.fieldHide"
            title={t("keys.cmd.fieldHide")}
            caps={["Esc"]}
            recording={false}
            changed={false}
            fixed
            onRecord={() => undefined}
            onStop={() => undefined}
            onReset={() => undefined}
          />
        </Expander>
      </div>

      <div className="keys-foot">
        <Button data-search-id="keys.resetAll" disabled={!anyChanged || busy} onClick={() => void resetAll()}>
          {t("keys.resetAll")}
        </Button>
      </div>

      {explorerQuestion}
    </section>
  );
}
