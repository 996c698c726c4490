import { useState } from "react";

import { startPage } from "../src/boot/start_page";
import type { AssignmentTarget, Schedule } from "../src/clips/clip_item";
import { AssignDialog, type AssignResult } from "../src/library/assign/AssignDialog";
import { PendingPage } from "../src/windows/PendingPage";

// The assign dialog alone in the main window for the end-to-end tests. `?mode=` add (the
// default), edit, form or pick; `&taken=` target keys; `&remindersOff=1`; `&quick=` the clip's
// kind with its quick transform after a colon ("text:upper"); `&target=field` edits an
// input field with a long label. The confirmed result, or
// "cancelled", shows below; "Open" opens the dialog again.

const query = new URLSearchParams(location.search);
const mode = query.get("mode") ?? "add";
const kLongLabel = "Recipient address for the quarterly invoice reminder letters";
const kEdited: { target: AssignmentTarget; schedule: Schedule | null; quickTransform: string | null } = {
  target: query.get("target") === "field" ? { kind: "field", key: "field:1", control: "edit", label: kLongLabel, app: "Outlook", domain: null } : { kind: "site", domain: "mail.example.com" },
  schedule: { days: ["Mon", "Tue", "Wed", "Thu", "Fri"], hours: { from: 510, until: 1020 }, remind: true },
  quickTransform: "lower",
};

function AssignSheet() {
  const [open, setOpen] = useState(true);
  const [outcome, setOutcome] = useState("");
  const quick = query.get("quick");
  const [kind, current] = (quick ?? "").split(":");
  return (
    <main className="assign-sheet">
      <h1 className="sr-only">Assign dialog</h1>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      <output data-testid="outcome">{outcome}</output>
      {open && (
        <AssignDialog
          editing={mode === "edit" ? { id: "e".repeat(32), ...kEdited } : null}
          taken={new Set((query.get("taken") ?? "").split(",").filter(Boolean))}
          remindersOff={query.get("remindersOff") === "1"}
          forForm={mode === "form"}
          pickTitle={mode === "pick" ? "Choose a place" : undefined}
          quick={quick ? { kind: kind as "text", current: current || null } : undefined}
          onCancel={() => {
            setOutcome("cancelled");
            setOpen(false);
          }}
          onConfirm={(result: AssignResult) => {
            setOutcome(JSON.stringify(result));
            setOpen(false);
          }}
        />
      )}
    </main>
  );
}

startPage({ settings: AssignSheet, popup: PendingPage, notice: PendingPage, queue: PendingPage });
