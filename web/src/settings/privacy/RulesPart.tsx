import { useEffect, useRef, useState, type Ref } from "react";

import { useBackend } from "../../boot/BackendProvider";
import { deletionToast, undoDeletion, type ToastText } from "../../clips/history_clear";
import { Banner, Button } from "../../components/controls";
import { CrossIcon } from "../../components/icons";
import { ConfirmDialog } from "../../components/Dialog";
import { Select } from "../../components/Select";
import { SearchHelpLabel } from "../../help/help_elements";
import { isTextKey, useTranslator, type TextKey, type Translator } from "../../i18n/translate";
import { MenuRowCard } from "../../menu/MenuRowCard";
import { useToasts, type Toasts } from "../../toast/ToastProvider";
import { ErrorLine, Expander, RowCard, TextField, ToggleSwitch } from "../row_controls";
import { useSettingsView } from "../SettingsProvider";
import type { RemoveWithUndo } from "./PrivacyPage";
import { readRules, suggestedChoice, switchTemplate, type BannerChoice, type MatchCounts, type Rule, type RuleAction, type RuleTemplate } from "./privacy_model";

// The filter rules: ready-made templates, the user's own rules, adding a checked pattern, and the
// offer to mask or delete the stored clips a new or changed rule matches.

const kRuleErrors = ["backreference", "bracket", "escape", "flag", "lookAround", "matchesEmpty", "repetition", "syntax", "tooLarge"];

function readTemplates(value: unknown): RuleTemplate[] {
  if (!Array.isArray(value)) return [];
  return value.filter((x): x is RuleTemplate => typeof x === "object" && x !== null && typeof (x as RuleTemplate).id === "string" && typeof (x as RuleTemplate).pattern === "string");
}

const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0);

function readCounts(value: unknown): MatchCounts | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  return { history: count(v.history), saved: count(v.saved), maskable: count(v.maskable) };
}

function templateName(id: string, t: Translator): string {
  const key = `privacy.template.${id}`;
  return isTextKey(key) ? t(key) : id;
}

type RuleError = { key: TextKey; help: string } | null;

interface Offer {
  rule: Rule;
  counts: MatchCounts;
}

function showText(toasts: Toasts, text: ToastText, t: Translator, options: { ms?: number; action?: { label: string; onClick: () => void } } = {}) {
  return toasts.show(t(text.key, text.args), { ...options, help: text.help, status: text.help ? "error" : undefined });
}

export interface RulesPartProps {
  open: boolean;
  onToggle: () => void;
  headerRef: Ref<HTMLButtonElement>;
  removeWithUndo: RemoveWithUndo;
}

export function RulesPart({ open, onToggle, headerRef, removeWithUndo }: RulesPartProps) {
  const t = useTranslator();
  const bridge = useBackend();
  const toasts = useToasts();
  const { view, update } = useSettingsView();
  const rules = readRules(view?.settings.rules);
  const templates = readTemplates(view?.ruleTemplates);
  const latestRules = useRef(rules);
  latestRules.current = rules;
  const [templatesOpen, setTemplatesOpen] = useState(false);

  const [text, setText] = useState("");
  const textNow = useRef(text);
  textNow.current = text;
  const [error, setError] = useState<RuleError>(null);
  const adding = useRef(false);
  const checkSerial = useRef(0);

  const [offer, setOffer] = useState<Offer | null>(null);
  const offerSerial = useRef(0);
  const [applying, setApplying] = useState(false);
  const [confirmSaved, setConfirmSaved] = useState(false);
  const enterDown = useRef(false);
  const [focusWaiting, setFocusWaiting] = useState(false);
  const suggested = useRef<HTMLButtonElement>(null);

  const templateOf = (pattern: string) => templates.find((tpl) => tpl.pattern === pattern);
  const templatesOn = templates.filter((tpl) => rules.some((r) => r.pattern === tpl.pattern)).length;

  // The existing-clips check, the latest one only; the banner goes with its rule.
  const checkExisting = (rule: Rule) => {
    const mine = ++offerSerial.current;
    bridge.invoke<unknown>("rule_matches_existing", { rule }).then(
      (answer) => {
        const counts = readCounts(answer);
        if (mine !== offerSerial.current || !counts) return;
        if (counts.history + counts.saved === 0 && counts.maskable === 0) return;
        if (!latestRules.current.some((r) => r.pattern === rule.pattern)) return;
        setOffer({ rule, counts });
        setFocusWaiting(true);
      },
      () => undefined,
    );
  };
  useEffect(() => {
    if (offer && !rules.some((r) => r.pattern === offer.rule.pattern)) setOffer(null);
  }, [offer, rules]);

  // The suggested button takes the focus, after a held Enter (the one that added the rule) is up.
  useEffect(() => {
    const down = (e: KeyboardEvent) => e.key === "Enter" && (enterDown.current = true);
    const up = (e: KeyboardEvent) => {
      if (e.key !== "Enter") return;
      enterDown.current = false;
      setFocusWaiting((w) => (w ? (suggested.current?.focus(), false) : w));
    };
    window.addEventListener("keydown", down, true);
    window.addEventListener("keyup", up, true);
    return () => {
      window.removeEventListener("keydown", down, true);
      window.removeEventListener("keyup", up, true);
    };
  }, []);
  useEffect(() => {
    if (!focusWaiting || enterDown.current || !offer) return;
    suggested.current?.focus();
    setFocusWaiting(false);
  }, [focusWaiting, offer]);

  const addRule = async () => {
    if (adding.current) return;
    const typed = text;
    const pattern = typed.trim();
    if (pattern === "") return;
    adding.current = true;
    const mine = ++checkSerial.current;
    try {
      let code: unknown;
      try {
        code = await bridge.invoke<unknown>("privacy_rule_check", { pattern });
      } catch {
        if (mine === checkSerial.current && textNow.current === typed) setError({ key: "privacy.ruleCheckFailed", help: "filter-rules" });
        return;
      }
      if (mine !== checkSerial.current || textNow.current !== typed) return;
      if (typeof code === "string") {
        setError({ key: (kRuleErrors.includes(code) ? `privacy.ruleError.${code}` : "privacy.ruleError.syntax") as TextKey, help: "rule-syntax" });
        return;
      }
      setError(null);
      if (latestRules.current.some((r) => r.pattern === pattern)) {
        setText("");
        return;
      }
      const rule: Rule = { pattern, note: "", action: "discard" };
      const saved = await update({ rules: [...latestRules.current, rule] });
      if (!saved) return;
      if (textNow.current === typed) setText("");
      checkExisting(rule);
    } finally {
      adding.current = false;
    }
  };

  const setAction = async (rule: Rule, action: RuleAction) => {
    if (rule.action === action) return;
    const next = { ...rule, action };
    const saved = await update({ rules: latestRules.current.map((r) => (r.pattern === rule.pattern ? next : r)) });
    if (saved) checkExisting(next);
  };

  const switchOne = async (template: RuleTemplate, on: boolean) => {
    const name = templateName(template.id, t);
    const saved = await update({ rules: switchTemplate(latestRules.current, template, on, name) });
    if (saved && on) checkExisting({ pattern: template.pattern, note: name, action: "mask" });
  };

  const removeRule = (index: number) => void removeWithUndo("rules", rules, index, () => latestRules.current, (a, b) => a.pattern === b.pattern);

  const apply = async (choice: Exclude<BannerChoice, "ignore">) => {
    if (!offer || applying) return;
    setConfirmSaved(false);
    setApplying(true);
    const action = choice === "mask" ? "mask" : "discard";
    try {
      const answer = await bridge.invoke<Record<string, unknown>>("rule_apply_existing", { rule: offer.rule, action, ...(choice === "deleteSaved" ? { includeSaved: true } : {}) });
      const changed = count(answer?.changed);
      setOffer(null);
      if (action === "mask") {
        toasts.show(changed === 1 ? t("privacy.existing.maskedOne") : t("privacy.existing.masked", { count: changed }));
        return;
      }
      const undoable = count(answer?.undoable);
      const left = (typeof answer?.undoUntil === "number" ? answer.undoUntil : 0) - Date.now();
      const text = deletionToast({ deleted: changed, failed: 0 });
      if (undoable > 0 && left > 0) {
        let used = false;
        const undo = () => {
          if (used) return;
          used = true;
          toasts.dismiss(id);
          void undoDeletion(bridge).then((result) => showText(toasts, result, t));
        };
        const id = showText(toasts, text, t, { ms: left, action: { label: t("toast.undo"), onClick: undo } });
      } else showText(toasts, text, t);
    } catch {
      toasts.showError("privacy.existing.failed");
    } finally {
      setApplying(false);
    }
  };

  const ruleLabel = (rule: Rule) => {
    const template = templateOf(rule.pattern);
    return template ? templateName(template.id, t) : rule.pattern;
  };

  const banner = offer && (() => {
    const { counts, rule } = offer;
    const total = counts.history + counts.saved;
    const choice = suggestedChoice(rule.action, counts);
    const button = (id: BannerChoice, label: string, props: { disabled?: boolean; title?: string; onClick: () => void }) => (
      <Button key={id} ref={id === choice ? suggested : undefined} variant={id === choice ? "primary" : "secondary"} disabled={applying || props.disabled} title={props.title} onClick={props.onClick}>
        {label}
      </Button>
    );
    return (
      <div className="rule-existing" role="region" aria-label={total === 1 ? t("privacy.existing.matchesOne") : t("privacy.existing.matches", { n: total })}>
        <Banner
          variant="layer"
          multiline
          action={
            <span className="rule-existing__actions">
              {button("mask", t("privacy.existing.mask"), { disabled: counts.maskable === 0, title: counts.maskable === 0 ? t("privacy.existing.maskNone") : undefined, onClick: () => void apply("mask") })}
              {button("delete", t("privacy.existing.delete"), {
                disabled: counts.history === 0,
                title: counts.history === 0 ? t("privacy.existing.deleteNone") : counts.saved > 0 ? t("privacy.existing.deleteKeepsSaved") : undefined,
                onClick: () => void apply("delete"),
              })}
              {button("deleteSaved", t("privacy.existing.deleteSaved"), {
                disabled: counts.saved === 0,
                title: counts.saved === 0 ? t("privacy.existing.deleteSavedNone") : undefined,
                onClick: () => setConfirmSaved(true),
              })}
              {button("ignore", t("privacy.existing.ignore"), { onClick: () => setOffer(null) })}
            </span>
          }
        >
          {total === 1 ? t("privacy.existing.matchesOne") : t("privacy.existing.matches", { n: total })}
          {counts.history > 0 && counts.saved > 0 && <span className="rule-existing__split">{t("privacy.existing.split", { history: counts.history, saved: counts.saved })}</span>}
        </Banner>
      </div>
    );
  })();

  return (
    <Expander
      panelId="privacy-rules"
      headerRef={headerRef}
      title={<SearchHelpLabel searchId="privacy.rules">{t("privacy.rules")}</SearchHelpLabel>}
      label={t("privacy.rules")}
      summary={rules.length === 1 ? t("privacy.rulesSummaryOne", { on: templatesOn, total: templates.length }) : t("privacy.rulesSummary", { rules: rules.length, on: templatesOn, total: templates.length })}
      open={open}
      onToggle={onToggle}
      searchId="privacy.rules"
    >
      <Expander
        panelId="privacy-templates"
        title={<SearchHelpLabel searchId="privacy.templates">{t("privacy.templates")}</SearchHelpLabel>}
        info={t("privacy.templatesSub")}
        label={t("privacy.templates")}
        summary={t("privacy.templatesOn", { on: templatesOn, total: templates.length })}
        open={templatesOpen}
        onToggle={() => setTemplatesOpen((o) => !o)}
        searchId="privacy.templates"
      >
        {templates.map((template) => {
          const name = templateName(template.id, t);
          const on = rules.some((r) => r.pattern === template.pattern);
          return (
            <RowCard
              key={template.id}
              data-search-id={`privacy.template.${template.id}`}
              title={name}
              trailing={<ToggleSwitch checked={on} aria-label={name} onChange={(next) => void switchOne(template, next)} />}
            />
          );
        })}
      </Expander>
      {rules.map((rule, index) => {
        const template = templateOf(rule.pattern);
        const label = ruleLabel(rule);
        return (
          <MenuRowCard
            key={rule.pattern}
            variant="list"
            className="rule-row"
            aria-label={label}
            menuLabel={label}
            menuItems={[
              { id: "discard", label: t("privacy.ruleActionDiscard"), current: rule.action === "discard", checked: rule.action === "discard" },
              { id: "mask", label: t("privacy.ruleActionMask"), current: rule.action === "mask", checked: rule.action === "mask" },
              { id: "remove", label: t("common.remove"), separatorBefore: true },
            ]}
            onMenuPick={(id) => (id === "remove" ? removeRule(index) : void setAction(rule, id as RuleAction))}
            title={
              template ? (
                <span className="rule-name" title={rule.pattern}>
                  {label}
                </span>
              ) : (
                <span className="rule-label">
                  <code className="rule-pattern">{rule.pattern}</code>
                  {rule.note && <span className="rule-note">{rule.note}</span>}
                </span>
              )
            }
            trailing={
              <>
                <Select
                  inline
                  aria-label={t("privacy.ruleAction", { rule: label })}
                  value={rule.action}
                  options={[
                    { value: "discard", label: t("privacy.ruleActionDiscard") },
                    { value: "mask", label: t("privacy.ruleActionMask") },
                  ]}
                  onChange={(e) => void setAction(rule, e.target.value as RuleAction)}
                />
                <Button variant="icon" size={28} aria-label={t("common.removeOf", { name: label })} title={t("common.remove")} onClick={() => removeRule(index)}>
                  <CrossIcon size={12} />
                </Button>
              </>
            }
          />
        );
      })}
      <div className="privacy-add">
        <TextField
          mono
          className="rule-field"
          value={text}
          invalid={error !== null}
          aria-label={t("privacy.addRulePlaceholder")}
          placeholder={t("privacy.addRulePlaceholder")}
          spellCheck={false}
          data-help="rule-syntax"
          onChange={(e) => {
            setText(e.target.value);
            setError(null);
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.nativeEvent.isComposing) {
              e.preventDefault();
              void addRule();
            }
          }}
        />
        <Button onClick={() => void addRule()}>{t("common.add")}</Button>
      </div>
      {error && <ErrorLine block role="alert" message={t(error.key)} help={error.help} />}
      {banner}
      {confirmSaved && offer && (
        <ConfirmDialog
          title={t("privacy.existing.confirmTitle")}
          text={offer.counts.saved === 1 ? t("privacy.existing.confirmBodyOne") : t("privacy.existing.confirmBodyMany", { count: offer.counts.saved })}
          confirmLabel={t("privacy.existing.confirm")}
          onConfirm={() => void apply("deleteSaved")}
          onCancel={() => setConfirmSaved(false)}
        />
      )}
    </Expander>
  );
}
