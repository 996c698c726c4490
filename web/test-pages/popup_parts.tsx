import { useEffect, useMemo, useState } from "react";

import type { Bridge } from "../src/bridge";
import { startPage } from "../src/boot/start_page";
import type { ClipListItem } from "../src/clips/clip_item";
import { useTranslator } from "../src/i18n/translate";
import { defaultKeyBindings, pasteAtModifiers } from "../src/keys/key_names";
import { ClearableField } from "../src/library/ClearableField";
import { FilterPanel, type FilterValues } from "../src/library/FilterPanel";
import { SourceSelect } from "../src/library/SourceSelect";
import { clipItem } from "../src/testing/clip_fixture";
import { useOptionalToasts } from "../src/toast/ToastProvider";
import { PendingPage } from "../src/windows/PendingPage";
import { PopupPlacingPanel } from "../src/windows/popup/PopupPlacingPanel";
import { TransformView, transformRowAnchor } from "../src/windows/popup/TransformView";
import { TransformSession } from "../src/windows/popup/transform_session";
import "./popup_parts.css";

// The parts of the popup that other pages mount, each alone in a popup window for the end-to-end
// tests: the transform view with a stand-in for the popup's keys, the filter panel with its source
// choice, and the placing panel. `?part=` picks one; `&clip=` the clip the view transforms.

const kClips: Record<string, ClipListItem | null> = {
  text: clipItem({ id: "a".repeat(32), preview: "hello world" }),
  code: clipItem({ id: "b".repeat(32), preview: '{"a": 1}', isCode: true }),
  picture: clipItem({ id: "c".repeat(32), kind: "image", preview: "", imageLabel: "PNG 320 × 200", imageSize: { width: 320, height: 200 } } as Partial<ClipListItem>),
  masked: clipItem({ id: "d".repeat(32), masked: true, maskedBy: { by: "markedPrivate" }, preview: "" }),
  none: null,
};

const query = new URLSearchParams(location.search);

function TransformSheet({ bridge }: { bridge: Bridge }) {
  const toasts = useOptionalToasts();
  const [session] = useState(() => new TransformSession({ bridge, announce: (text) => toasts?.announce(text), remember: () => undefined }));
  const [filter, setFilter] = useState("");
  const [pick, setPick] = useState(false);
  const clip = kClips[query.get("clip") ?? "text"] ?? null;
  useEffect(() => {
    session.setPreferences({ pinned: (query.get("pinned") ?? "").split(",").filter(Boolean), hidden: (query.get("hidden") ?? "").split(",").filter(Boolean), quick: query.get("quick") });
    session.open(clip);
    return () => session.close();
  }, [session, clip]);
  useEffect(() => {
    const pasteAt = pasteAtModifiers(defaultKeyBindings.pasteAt);
    const onKey = (e: KeyboardEvent) => {
      setPick(e.altKey);
      const s = session.snapshot();
      const count = s.entries.length;
      const digit = /^Digit([1-9])$/.exec(e.code);
      if (digit && pasteAt.includes("Alt") && e.altKey) {
        e.preventDefault();
        session.pasteAt(Number(digit[1]));
      } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        session.select((s.selected + (e.key === "ArrowDown" ? 1 : -1) + count) % count);
      } else if (e.key === "Enter") {
        e.preventDefault();
        session.activate();
      } else if (e.ctrlKey && e.code === "KeyC") {
        e.preventDefault();
        session.copy(transformRowAnchor(session.selectedEntry()));
      }
    };
    const onUp = (e: KeyboardEvent) => setPick(e.altKey);
    window.addEventListener("keydown", onKey);
    window.addEventListener("keyup", onUp);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("keyup", onUp);
    };
  }, [session]);
  return (
    <main className="parts popup-root" data-screen="popup">
      <h1 className="sr-only">Transform</h1>
      <input
        className="field parts__search"
        aria-label="Search transforms"
        aria-controls="popup-transforms"
        value={filter}
        autoFocus
        onChange={(e) => {
          setFilter(e.target.value);
          session.setFilter(e.target.value);
        }}
      />
      <TransformView session={session} bindings={defaultKeyBindings} pickMode={pick} onMenu={() => undefined} />
    </main>
  );
}

function FiltersSheet({ bridge }: { bridge: Bridge }) {
  const t = useTranslator();
  const [open, setOpen] = useState(false);
  const [values, setValues] = useState<FilterValues>({ period: "any", kind: "any", sort: "newest", view: "list" });
  const [source, setSource] = useState("");
  const [search, setSearch] = useState("");
  const [rowClicks, setRowClicks] = useState(0);
  const [sources, setSources] = useState<Parameters<typeof SourceSelect>[0]["sources"]>(null);
  useEffect(() => {
    bridge.invoke<typeof sources>("library_sources").then(setSources, () => undefined);
  }, [bridge]);
  const active = (source !== "" ? 1 : 0) + (values.period !== "any" ? 1 : 0) + (values.kind !== "any" ? 1 : 0);
  const withSort = query.get("sort") !== "no";
  return (
    <main className="parts parts--filters">
      <h1 className="sr-only">Filters</h1>
      <div className="parts__bar">
        <ClearableField
          type="search"
          aria-label={t("library.search")}
          placeholder={t("library.search")}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onClear={() => setSearch("")}
          wrapperClassName="parts__find"
        />
        <FilterPanel
          open={open}
          onOpenChange={setOpen}
          values={values}
          onChange={(patch) => setValues((v) => ({ ...v, ...patch }))}
          activeCount={active}
          onReset={() => {
            setSource("");
            setValues((v) => ({ ...v, period: "any", kind: "any" }));
          }}
          withSortAndView={withSort}
          source={<SourceSelect sources={sources} value={source} onChange={setSource} />}
        />
      </div>
      <button type="button" className="parts__row" data-testid="row" onClick={() => setRowClicks((n) => n + 1)}>
        {`row clicked ${rowClicks}`}
      </button>
      <output data-testid="values">{JSON.stringify({ ...values, source, search })}</output>
    </main>
  );
}

function PartsPage({ bridge }: { bridge: Bridge }) {
  const part = useMemo(() => query.get("part") ?? "transform", []);
  if (part === "filters") return <FiltersSheet bridge={bridge} />;
  if (part === "placing") return <PopupPlacingPanel bridge={bridge} />;
  return <TransformSheet bridge={bridge} />;
}

startPage({ popup: PartsPage, settings: PendingPage, notice: PendingPage, queue: PendingPage });
