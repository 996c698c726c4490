import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { createPortal } from "react-dom";

import type { ClipListItem } from "../clips/clip_item";
import { TextTransformMenu } from "../clips/TextTransformMenu";
import { Button } from "../components/controls";
import { ConfirmDialog } from "../components/Dialog";
import { LinesIcon, PlusIcon } from "../components/icons";
import { ErrorHelpButton } from "../help/help_elements";
import { useTranslator } from "../i18n/translate";
import { chordLabel } from "../keys/key_names";
import { compareLines, compareRows, splitLines, type CompareCell } from "./line_compare";
import type { NavCollection } from "./LibraryNav";
import { PlaceholderMenu } from "./PlaceholderMenu";
import "./clip_editor.css";

// Editing a text clip over the whole library, with a comparison against its first version; and
// the pane for writing a new clip. Both ask before throwing typed text away.

export type SaveOutcome = "saved" | "unchanged" | "masked" | "ruleMatch" | "tooLarge" | string;
type Problem = "ruleMatch" | "tooLarge";

const problemOf = (outcome: SaveOutcome | null): Problem | null => (outcome === "ruleMatch" || outcome === "tooLarge" ? outcome : null);
const kFirstRows = 200;
const kRowsPerFrame = 300;

/** Ctrl+Enter, or Ctrl+S in either case, without other modifiers. */
const isSaveKey = (e: ReactKeyboardEvent) => e.ctrlKey && !e.altKey && !e.metaKey && (e.key === "Enter" || e.code === "KeyS");

export interface ClipEditorProps {
  clip: ClipListItem;
  host: HTMLElement;
  save(clip: ClipListItem, text: string): Promise<SaveOutcome | null>;
  close(): void;
  loadFirstVersion?: () => Promise<string | null>;
  restore(): void;
  hiddenTransforms: readonly string[];
  pinnedTransforms: readonly string[];
}

export function ClipEditor({ clip, host, save, close, loadFirstVersion, restore, hiddenTransforms, pinnedTransforms }: ClipEditorProps) {
  const t = useTranslator();
  const [text, setText] = useState(clip.text ?? "");
  const [problem, setProblem] = useState<Problem | null>(null);
  const [saving, setSaving] = useState(false);
  const [comparing, setComparing] = useState(false);
  const [original, setOriginal] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  const field = useRef<HTMLTextAreaElement>(null);
  const root = useRef<HTMLElement>(null);
  const problemId = useId();
  const hintId = useId();
  const titleId = useId();

  // Everything else in the library is out of reach while the editor is open.
  useLayoutEffect(() => {
    const others = [...host.children].filter((child) => child !== root.current && !child.hasAttribute("inert"));
    for (const other of others) other.setAttribute("inert", "");
    return () => {
      for (const other of others) other.removeAttribute("inert");
    };
  }, [host]);
  useEffect(() => {
    const box = field.current;
    if (!box) return;
    box.focus();
    box.setSelectionRange(box.value.length, box.value.length);
  }, []);
  const wasComparing = useRef(false);
  useEffect(() => {
    if (wasComparing.current && !comparing) field.current?.focus();
    wasComparing.current = comparing;
  }, [comparing]);

  const requestClose = () => {
    if (text === (clip.text ?? "")) close();
    else setAsking(true);
  };
  const doSave = async () => {
    if (saving || text === "") return;
    setSaving(true);
    const outcome = await save(clip, text);
    setSaving(false);
    const found = problemOf(outcome);
    if (found) setProblem(found);
    else if (outcome !== null) close();
  };
  const toggleCompare = async () => {
    if (comparing) return setComparing(false);
    if (original !== null) return setComparing(true);
    const first = (await loadFirstVersion?.()) ?? null;
    if (first === null) return;
    setOriginal(first);
    setComparing(true);
  };
  const onKeyDown = (e: ReactKeyboardEvent) => {
    if (asking) return;
    if (isSaveKey(e)) {
      e.preventDefault();
      void doSave();
    } else if (e.key === "Escape" && !e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey) {
      e.preventDefault();
      e.stopPropagation();
      if (comparing) setComparing(false);
      else requestClose();
    } else if (e.code === "KeyN" && e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) {
      e.preventDefault();
      e.stopPropagation();
      requestClose();
    }
  };

  const held = comparing ? t("library.edit.finishComparing") : !clip.saved ? t("library.details.unsavedHint") : undefined;
  return createPortal(
    <section className="library-editor" ref={root} onKeyDown={onKeyDown} data-help-area="edit-clip" aria-labelledby={titleId}>
      <div className={problem ? "library-editor__box library-editor__box--invalid" : "library-editor__box"}>
        <div className="library-editor__bar">
          <h2 className="library-editor__title" id={titleId}>
            {t("edit.title")}
          </h2>
          <span className="library-editor__gap" />
          {loadFirstVersion && (
            <Button variant="subtle" aria-pressed={comparing} className="library-editor__compare" onClick={() => void toggleCompare()}>
              <LinesIcon size={14} />
              <span>{t("library.original.show")}</span>
            </Button>
          )}
          <TextTransformMenu field={field} hiddenTransforms={hiddenTransforms} pinnedTransforms={pinnedTransforms} disabled={comparing} disabledReason={held} />
          <PlaceholderMenu field={field} disabled={held !== undefined} disabledReason={held} />
        </div>
        <textarea
          ref={field}
          className={clip.isCode ? "library-editor__text library-editor__text--code" : "library-editor__text"}
          hidden={comparing}
          spellCheck={!clip.isCode}
          value={text}
          aria-label={t("edit.field")}
          aria-describedby={problem ? problemId : hintId}
          onChange={(e) => {
            setText(e.target.value);
            setProblem(null);
          }}
        />
        <span id={hintId} hidden>
          {t("library.edit.hint")}
        </span>
        {comparing && original !== null && <CompareTable before={original} after={text} code={clip.isCode} />}
        {problem && (
          <p className="library-editor__problem" role="alert" id={problemId}>
            {t(`edit.${problem}`)}
            {problem === "tooLarge" && <ErrorHelpButton mark="edit-clip" />}
          </p>
        )}
        <div className="library-editor__actions">
          {comparing && (
            <Button className="library-editor__restore" onClick={restore}>
              {t("library.original.restore")}
            </Button>
          )}
          <span className="library-editor__gap" />
          <Button title={t("popup.withKey", { label: t("library.edit.cancel"), key: chordLabel("Escape", t) })} onClick={requestClose}>
            {t("library.edit.cancel")}
          </Button>
          <Button
            variant="primary"
            disabled={saving || text === ""}
            title={text === "" ? t("library.new.noText") : t("popup.withKey", { label: t("edit.save"), key: chordLabel("Ctrl+KeyS", t) })}
            onClick={() => void doSave()}
          >
            {t("edit.save")}
          </Button>
        </div>
      </div>
      {asking && <ConfirmDialog title={t("library.discard.title")} help="edit-clip" confirmLabel={t("library.discard.confirm")} onConfirm={close} onCancel={() => setAsking(false)} />}
    </section>,
    host,
  );
}

function DiffCell({ cell }: { cell: CompareCell | null }) {
  const t = useTranslator();
  if (!cell) return <td className="library-diff__cell library-diff__cell--empty" />;
  return (
    <td className={`library-diff__cell library-diff__cell--${cell.kind}`}>
      <span className="library-diff__sign" aria-hidden="true">
        {cell.kind === "removed" ? "−" : cell.kind === "added" ? "+" : ""}
      </span>
      {cell.kind !== "same" && <span className="sr-only">{t(cell.kind === "removed" ? "library.compare.removed" : "library.compare.added")}: </span>}
      <span className="library-diff__text">{cell.text}</span>
    </td>
  );
}

/** The comparison, drawn a few hundred rows per frame so a long text keeps the page moving. */
export function CompareTable({ before, after, code }: { before: string; after: string; code: boolean }) {
  const t = useTranslator();
  const rows = useMemo(() => compareRows(compareLines(splitLines(before), splitLines(after))), [before, after]);
  const [drawn, setDrawn] = useState(kFirstRows);
  useLayoutEffect(() => setDrawn(kFirstRows), [rows]);
  useEffect(() => {
    if (drawn >= rows.length) return;
    const frame = requestAnimationFrame(() => setDrawn((n) => n + kRowsPerFrame));
    return () => cancelAnimationFrame(frame);
  }, [drawn, rows]);
  return (
    <div className="library-compare">
      <table className={code ? "library-diff library-diff--code" : "library-diff"} aria-label={t("library.compare.label")}>
        <thead>
          <tr className="library-diff__head">
            <th scope="col">{t("library.compare.before")}</th>
            <th scope="col">{t("library.compare.after")}</th>
          </tr>
        </thead>
        <tbody>
          {rows.slice(0, drawn).map((row, i) => (
            <tr key={i}>
              <DiffCell cell={row.before} />
              <DiffCell cell={row.after} />
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export interface NewClipInput {
  title: string;
  text: string;
  chosen: string[];
}

export interface NewClipPaneProps {
  collections: readonly NavCollection[];
  input: NewClipInput;
  onInput(input: NewClipInput): void;
  save(text: string, title: string, chosen: string[]): Promise<SaveOutcome | null>;
  cancel(): void;
}

export function NewClipPane({ collections, input, onInput, save, cancel }: NewClipPaneProps) {
  const t = useTranslator();
  const [problem, setProblem] = useState<Problem | null>(null);
  const [saving, setSaving] = useState(false);
  const [asking, setAsking] = useState(false);
  const field = useRef<HTMLTextAreaElement>(null);
  const problemId = useId();
  const hintId = useId();
  useEffect(() => field.current?.focus(), []);
  const empty = input.text.trim() === "";
  const doSave = async () => {
    if (saving || empty) return;
    setSaving(true);
    const outcome = await save(input.text, input.title, input.chosen);
    setSaving(false);
    setProblem(problemOf(outcome));
  };
  const discard = () => {
    if (input.title === "" && input.text === "") cancel();
    else setAsking(true);
  };
  return (
    <aside
      className="library-details library-new"
      aria-label={t("library.new.label")}
      data-help-area="new-clip"
      onKeyDown={(e) => {
        if (asking) return;
        if (isSaveKey(e)) {
          e.preventDefault();
          void doSave();
        } else if (e.key === "Escape" && !e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey) {
          e.preventDefault();
          e.stopPropagation();
          discard();
        }
      }}
    >
      <div className="library-details__scroll">
        <div className="library-details__kind">
          <PlusIcon size={16} />
          <span className="library-details__kind-label">{t("library.new.kind")}</span>
        </div>
        <input
          className="field library-details__title"
          maxLength={200}
          value={input.title}
          placeholder={t("library.details.titlePlaceholder")}
          aria-label={t("library.details.title")}
          onChange={(e) => onInput({ ...input, title: e.target.value })}
        />
        <textarea
          ref={field}
          className="field library-new__text"
          value={input.text}
          placeholder={t("library.new.placeholder")}
          aria-label={t("library.new.text")}
          aria-describedby={problem ? problemId : hintId}
          onChange={(e) => {
            onInput({ ...input, text: e.target.value });
            setProblem(null);
          }}
        />
        <span id={hintId} hidden>
          {t("library.new.hint")}
        </span>
        <div className="library-editor__tools">
          {problem && (
            <p className="library-editor__problem" role="alert" id={problemId}>
              {t(`edit.${problem}`)}
              {problem === "tooLarge" && <ErrorHelpButton mark="new-clip" />}
            </p>
          )}
          <span className="library-editor__gap" />
          <PlaceholderMenu field={field} />
        </div>
        {collections.length > 0 && (
          <section className="library-section">
            <div className="library-section__head">
              <h2 className="library-section__title">{t("library.details.collections")}</h2>
            </div>
            <div className="library-chips">
              {collections.map((c) => {
                const on = input.chosen.includes(c.id);
                return (
                  <button
                    key={c.id}
                    type="button"
                    className={on ? "chip chip--active" : "chip"}
                    aria-pressed={on}
                    onClick={() => onInput({ ...input, chosen: on ? input.chosen.filter((id) => id !== c.id) : [...input.chosen, c.id] })}
                  >
                    <span className="chip__label">{c.name}</span>
                  </button>
                );
              })}
            </div>
          </section>
        )}
      </div>
      <div className="library-details__actions">
        <Button
          variant="primary"
          disabled={saving || empty}
          title={empty ? t("library.new.noText") : t("popup.withKey", { label: t("library.new.save"), key: chordLabel("Ctrl+KeyS", t) })}
          onClick={() => void doSave()}
        >
          {t("library.new.save")}
        </Button>
        <Button title={t("popup.withKey", { label: t("library.new.cancel"), key: chordLabel("Escape", t) })} onClick={discard}>
          {t("library.new.cancel")}
        </Button>
      </div>
      {asking && <ConfirmDialog title={t("library.discard.title")} help="new-clip" confirmLabel={t("library.discard.confirm")} onConfirm={cancel} onCancel={() => setAsking(false)} />}
    </aside>
  );
}
