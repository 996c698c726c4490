import type { TextKey } from "../i18n/translate";

// The toasts of transform failures, by the error code the program answers.

const kErrors: Record<string, TextKey> = {
  notText: "transform.errNotText",
  invalidBase64: "transform.errBase64",
  invalidJson: "transform.errJson",
  invalidHex: "transform.errHex",
  invalidEscape: "transform.errEscape",
  invalidJwt: "transform.errJwt",
  invalidNumber: "transform.errNumber",
  numberTooLarge: "transform.errNumberRange",
  notImage: "transform.errNotImage",
  notFiles: "transform.errNotFiles",
  noText: "transform.errNoText",
  ocrUnavailable: "transform.errOcrUnavailable",
  imageUnreadable: "transform.errImageUnreadable",
  noQrCode: "transform.errNoQrCode",
  qrTooLong: "transform.errQrTooLong",
};

/** The toast of a transform's error code; a failure without a code reads as "not text". */
export function transformErrorKey(code: string | null | undefined): TextKey {
  return (code && kErrors[code]) || "transform.errNotText";
}

const kErrorStatus = new Set<TextKey>(["transform.errRequest", "transform.errImageUnreadable", "edit.tooLarge"]);

/** The few transform toasts shown as errors; the others are plain. */
export function transformToastStatus(key: TextKey): { status: "error" } | undefined {
  return kErrorStatus.has(key) ? { status: "error" } : undefined;
}

/** The toast of a `transform_to_new_clip` answer. */
export function newClipOutcomeKey(answer: { outcome?: string; error?: string | null } | null | undefined): TextKey {
  switch (answer?.outcome) {
    case "saved":
      return "transform.newClip.saved";
    case "masked":
      return "transform.newClip.masked";
    case "ruleMatch":
      return "edit.ruleMatch";
    case "tooLarge":
      return "edit.tooLarge";
    default:
      return transformErrorKey(answer?.error);
  }
}
