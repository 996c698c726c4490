import { expect, it } from "vitest";

import { kTestEvent, runSelfTest, type SelfTestBridge } from "./self_test";

it("subscribes before it asks for the event, and reports what it saw", async () => {
  const calls: string[] = [];
  let deliver: (payload: unknown) => void = () => undefined;
  const bridge: SelfTestBridge = {
    windowLabel: "notice",
    listen: async <T>(event: string, handler: (payload: T) => void) => {
      calls.push(`listen ${event}`);
      deliver = handler as (payload: unknown) => void;
      return () => calls.push(`unlisten ${event}`);
    },
    invoke: async <T>(command: string, args?: Record<string, unknown>) => {
      calls.push(`${command} ${JSON.stringify(args)}`);
      if (command === "page_test_ping") setTimeout(() => deliver({ n: 1 }), 0);
      return { pong: true } as T;
    },
  };
  const result = await runSelfTest(bridge, async () => true);
  expect(result).toEqual({ window: "notice", answer: { pong: true }, event: { n: 1 }, inlineScriptBlocked: true });
  expect(calls).toEqual([
    `listen ${kTestEvent}`,
    'page_test_ping {"window":"notice"}',
    `unlisten ${kTestEvent}`,
    'page_test_report {"window":"notice","answer":{"pong":true},"event":{"n":1},"inlineScriptBlocked":true}',
  ]);
});

it("a failed command ends the test with its error", async () => {
  const bridge: SelfTestBridge = {
    windowLabel: "popup",
    listen: async () => () => undefined,
    invoke: async () => Promise.reject("Command page_test_ping not found"),
  };
  const result = await runSelfTest(bridge, async () => true);
  expect(result.error).toBe("Command page_test_ping not found");
});
