import type { Bridge } from "../../bridge";

// In the test hosts each window's page checks its own way to the program: it
// subscribes to an event, asks the program for it with a command, tries an inline script (which
// the page policy must refuse), and reports what it saw with a second command.

/** What the self-test uses of the bridge. */
export type SelfTestBridge = Pick<Bridge, "windowLabel" | "invoke" | "listen">;

export const kTestEvent = "page-test:event";

export interface SelfTestResult {
  window: string;
  answer: unknown;
  event: unknown;
  inlineScriptBlocked: boolean;
  error?: string;
}

const kEventWait = 10_000;

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function runSelfTest(bridge: SelfTestBridge, probeInlineScript: () => Promise<boolean>): Promise<SelfTestResult> {
  const window = bridge.windowLabel;
  let received: (payload: unknown) => void = () => undefined;
  const event = new Promise<unknown>((resolve) => (received = resolve));
  const result: SelfTestResult = { window, answer: null, event: null, inlineScriptBlocked: false };
  try {
    const unlisten = await bridge.listen(kTestEvent, (payload) => received(payload));
    result.inlineScriptBlocked = await probeInlineScript();
    result.answer = await bridge.invoke("page_test_ping", { window });
    result.event = await Promise.race([event, new Promise((resolve) => setTimeout(() => resolve(null), kEventWait))]);
    unlisten();
    await bridge.invoke("page_test_report", { ...result });
  } catch (error) {
    result.error = errorText(error);
  }
  return result;
}

/** Appends an inline script and watches for the policy's refusal. True when it was refused and
 * did not run. */
export function probeInlineScript(doc: Document): Promise<boolean> {
  const flag = "__quillmereInlineScriptRan";
  const view = doc.defaultView as unknown as Record<string, unknown>;
  return new Promise((resolve) => {
    const script = doc.createElement("script");
    const finish = (refused: boolean) => {
      doc.removeEventListener("securitypolicyviolation", onViolation);
      clearTimeout(timer);
      script.remove();
      resolve(refused && view[flag] !== true);
    };
    const onViolation = (e: SecurityPolicyViolationEvent) => {
      if (e.effectiveDirective.startsWith("script-src")) finish(true);
    };
    const timer = setTimeout(() => finish(false), 2000);
    doc.addEventListener("securitypolicyviolation", onViolation);
    script.textContent = `window.${flag} = true;`;
    doc.head.append(script);
  });
}
