import { useEffect, useState } from "react";

import type { Bridge } from "../../bridge";
import { probeInlineScript, runSelfTest, type SelfTestResult } from "./self_test";
import "./self_test.css";

export function SelfTestPage({ bridge, title }: { bridge: Bridge; title: string }) {
  const [result, setResult] = useState<SelfTestResult | null>(null);
  useEffect(() => {
    let live = true;
    runSelfTest(bridge, () => probeInlineScript(document)).then((r) => live && setResult(r));
    return () => {
      live = false;
    };
  }, [bridge]);
  const state = result === null ? "running" : result.error ? "failed" : "done";
  return (
    <main className="self-test" data-window={bridge.windowLabel} data-state={state}>
      <h1>{title}</h1>
      {result && (
        <dl>
          <dt>Answer</dt>
          <dd className="self-test__answer">{JSON.stringify(result.answer)}</dd>
          <dt>Event</dt>
          <dd className="self-test__event">{JSON.stringify(result.event)}</dd>
          <dt>Inline script refused</dt>
          <dd className="self-test__inline">{String(result.inlineScriptBlocked)}</dd>
          {result.error && (
            <>
              <dt>Error</dt>
              <dd className="self-test__error">{result.error}</dd>
            </>
          )}
        </dl>
      )}
    </main>
  );
}
