import { describe, expect, it } from "vitest";

import { CommandQueue } from "./command_queue";

describe("the command queue", () => {
  it("starts each command after the one before settled, failed ones too", async () => {
    const queue = new CommandQueue();
    const order: string[] = [];
    let finishBegin!: () => void;
    const begin = queue.run(() => {
      order.push("begin");
      return new Promise<void>((resolve) => (finishBegin = resolve));
    });
    const commit = queue.run(async () => {
      order.push("commit");
      throw new Error("refused");
    });
    const cancel = queue.run(async () => void order.push("cancel"));
    await Promise.resolve();
    expect(order).toEqual(["begin"]);
    finishBegin();
    await begin;
    await expect(commit).rejects.toThrow("refused");
    await cancel;
    expect(order).toEqual(["begin", "commit", "cancel"]);
  });
});
