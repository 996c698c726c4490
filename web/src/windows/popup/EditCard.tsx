import { useLayoutEffect, useRef } from "react";

import { TextTransformMenu } from "../../clips/TextTransformMenu";
import { Button } from "../../components/controls";
import { CrossIcon } from "../../components/icons";
import { useTranslator } from "../../i18n/translate";
import type { EditProblem } from "./popup_controller";

// Where a text clip is edited in the popup. Its three keys are fixed: Ctrl+Enter pastes, Ctrl+S
// saves, Escape closes.

export interface EditCardProps {
  text: string;
  original: string;
  problem: EditProblem;
  hint: string | null;
  busy: boolean;
  caretAtEnd: boolean;
  hiddenTransforms: readonly string[];
  pinnedTransforms: readonly string[];
  onChange(text: string): void;
  onPaste(): void;
  onSave(): void;
  onRevert(): void;
  onClose(): void;
  onEmpty(): void;
}

export function EditCard(props: EditCardProps) {
  const t = useTranslator();
  const field = useRef<HTMLTextAreaElement>(null);
  const empty = props.text === "";
  const latest = useRef(props);
  latest.current = props;

  useLayoutEffect(() => {
    const box = field.current;
    if (!box) return;
    box.focus({ preventScroll: true });
    const at = latest.current.caretAtEnd ? box.value.length : 0;
    box.setSelectionRange(at, at);
  }, []);

  const save = () => (empty ? props.onEmpty() : props.onSave());
  const paste = () => (empty ? props.onEmpty() : props.onPaste());

  return (
    <div
      className="edit-card"
      role="dialog"
      aria-labelledby="edit-card-title"
      onKeyDown={(e) => {
        if (e.nativeEvent.isComposing) return;
        const ctrlOnly = e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey;
        if (ctrlOnly && e.key === "Enter") {
          e.preventDefault();
          paste();
        } else if (ctrlOnly && e.code === "KeyS") {
          e.preventDefault();
          save();
        } else if (e.key === "Escape" && !e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey) {
          e.preventDefault();
          props.onClose();
        }
      }}
    >
      <div className="edit-card__head">
        <h2 id="edit-card-title" className="edit-card__title">
          {t("edit.title")}
        </h2>
        <TextTransformMenu field={field} hiddenTransforms={props.hiddenTransforms} pinnedTransforms={props.pinnedTransforms} />
        <Button variant="icon" size={28} title={t("common.close")} aria-label={t("common.close")} onClick={props.onClose}>
          <CrossIcon size={14} />
        </Button>
      </div>
      <textarea
        ref={field}
        className="field edit-card__text"
        aria-label={t("edit.field")}
        spellCheck={false}
        value={props.text}
        onChange={(e) => props.onChange(e.currentTarget.value)}
      />
      {props.problem ? (
        <div className="edit-card__problem" role="alert">
          {t(props.problem === "ruleMatch" ? "edit.ruleMatch" : "edit.tooLarge")}
        </div>
      ) : (
        props.hint && <div className="edit-card__hint">{props.hint}</div>
      )}
      <div className="edit-card__actions">
        {props.text !== props.original && (
          <Button variant="subtle" size={28} disabled={props.busy} onClick={props.onRevert}>
            {t("edit.revert")}
          </Button>
        )}
        <span className="edit-card__spacer" />
        <Button variant="secondary" size={28} disabled={props.busy} aria-disabled={empty || undefined} title={empty ? t("edit.empty") : undefined} onClick={save}>
          {t("edit.save")}
        </Button>
        <Button variant="primary" size={28} disabled={props.busy} aria-disabled={empty || undefined} title={empty ? t("edit.empty") : undefined} onClick={paste}>
          {t("edit.paste")}
        </Button>
      </div>
    </div>
  );
}
