import { useEffect, useMemo, useReducer, useRef, useState } from "react";

import type { BackendBridge } from "../bridge";
import type { ClipListItem } from "../clips/clip_item";
import { FormSlots, slotRows, type Entry, type SetFieldsAnswer, type SlotRow } from "./form_slots";

// The open form's fields for the library view: its slots with their writes, and the clips of
// its fields, read again when the fields or the clips change.

export interface FormSlotsView {
  slots: FormSlots;
  rows: SlotRow[];
  /** Read the clips again (after `clips:changed`, or a replaced order). */
  reload(): void;
  /** Forget the clips while the library is not active. */
  clear(): void;
}

export function useFormSlots(bridge: Pick<BackendBridge, "invoke">, form: { id: string; fields: Entry[] } | null, active: boolean, events: { replaced(): void; failed(): void }): FormSlotsView {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const latestEvents = useRef(events);
  latestEvents.current = events;
  const [slots] = useState(
    () =>
      new FormSlots((id, expected, fields) => bridge.invoke<SetFieldsAnswer | null>("form_set_fields", { id, expected, fields }), {
        changed: redraw,
        replaced: () => latestEvents.current.replaced(),
        failed: () => latestEvents.current.failed(),
      }),
  );
  const [clips, setClips] = useState<Map<string, ClipListItem>>(() => new Map());
  const [missing, setMissing] = useState<Set<string>>(() => new Set());
  const request = useRef(0);
  const waiting = useRef(false);

  const load = (id: string) => {
    const mine = ++request.current;
    bridge.invoke<{ position: number; id: string; clip: ClipListItem | null }[]>("form_clips", { id }).then(
      (answer) => {
        if (mine !== request.current) return;
        const found = new Map<string, ClipListItem>();
        const gone = new Set<string>();
        for (const entry of Array.isArray(answer) ? answer : []) {
          if (entry.clip) found.set(entry.id, entry.clip);
          else if (typeof entry.id === "string") gone.add(entry.id);
        }
        setClips(found);
        setMissing(gone);
      },
      () => undefined,
    );
  };

  const formId = form?.id ?? null;
  const fieldsText = JSON.stringify(form?.fields ?? []);
  // A new visit when another form opens.
  useEffect(() => {
    if (formId === null) return;
    slots.open(formId, JSON.parse(fieldsText) as Entry[]);
    setClips(new Map());
    setMissing(new Set());
    if (active) load(formId);
    else waiting.current = true;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [formId]);
  // The stored fields changed (here or elsewhere).
  const seen = useRef(fieldsText);
  useEffect(() => {
    if (formId === null || seen.current === fieldsText) return;
    seen.current = fieldsText;
    slots.receive(JSON.parse(fieldsText) as Entry[]);
    if (active) load(formId);
    else waiting.current = true;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [fieldsText]);
  useEffect(() => {
    if (active && waiting.current && formId !== null) {
      waiting.current = false;
      load(formId);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active]);

  const rows = useMemo(() => slotRows(slots.slots, clips, missing), [slots.slots, clips, missing]);
  return {
    slots,
    rows,
    reload: () => {
      if (formId === null) return;
      if (active) load(formId);
      else waiting.current = true;
    },
    clear: () => {
      request.current++;
      waiting.current = true;
      setClips(new Map());
    },
  };
}
