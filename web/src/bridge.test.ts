import { afterEach, describe, expect, it, vi } from "vitest";

import {
  createBridge,
  kAnswerWithinMs,
  kConnectionLost,
  noAnswer,
  pickTransport,
  type BridgeHost,
  type Transport,
} from "./bridge";

/** A transport the test plays the program for: it sees every sent message and answers by hand. */
class FakeProgram implements Transport {
  sent: { id: number; command: string; args: Record<string, unknown> }[] = [];
  private receive: (m: unknown) => void = () => undefined;
  private close: (reason: string) => void = () => undefined;
  send(text: string) {
    this.sent.push(JSON.parse(text));
  }
  onReceive(h: (m: unknown) => void) {
    this.receive = h;
  }
  onClose(h: (reason: string) => void) {
    this.close = h;
  }
  answer(id: number, value: unknown) {
    this.receive({ kind: "answer", id, ok: true, value });
  }
  fail(id: number, error: string) {
    this.receive({ kind: "answer", id, ok: false, error });
  }
  event(event: string, payload: unknown) {
    this.receive({ kind: "event", event, payload });
  }
  lose() {
    this.close(kConnectionLost);
  }
  last() {
    return this.sent[this.sent.length - 1];
  }
  commands() {
    return this.sent.map((m) => `${m.command} ${JSON.stringify(m.args)}`);
  }
}

const settle = () => new Promise((r) => setTimeout(r, 0));

function host(href: string, extra: Partial<BridgeHost> = {}): BridgeHost {
  const url = new URL(href);
  return { location: { protocol: url.protocol, host: url.host, search: url.search, hash: url.hash }, ...extra };
}

describe("pickTransport", () => {
  const webkit = { messageHandlers: { quillmere: { postMessage: () => undefined } } };
  it.each([
    ["the program's web view", host("quillmere://app/index.html", { webkit, __quillmere: { window: "queue" } }),
      { kind: "webkit", window: "queue" }],
    ["the loopback test server",
      host("http://127.0.0.1:4000/index.html?window=notice#token=ab12"),
      { kind: "loopback", window: "notice", url: "ws://127.0.0.1:4000/bridge?window=notice&token=ab12" }],
    ["a web view that names no window", host("quillmere://app/index.html", { webkit }), null],
    ["a page without a token", host("http://127.0.0.1:4000/index.html?window=popup"), null],
    ["a page without a window", host("http://127.0.0.1:4000/index.html#token=ab12"), null],
    ["a page over https", host("https://127.0.0.1:4000/index.html?window=popup#token=ab12"), null],
  ])("%s", (_, h, want) => {
    expect(pickTransport(h)).toEqual(want);
  });
});

describe("createBridge", () => {
  it("matches answers to their calls by id, in any order", async () => {
    const program = new FakeProgram();
    const bridge = createBridge(program, "popup");
    const first = bridge.invoke("query_clips", { limit: 5 });
    const second = bridge.invoke("delete_clip", { clipId: "a1" });
    const [a, b] = program.sent;
    expect(a).toEqual({ kind: "invoke", id: 1, command: "query_clips", args: { limit: 5 } });
    program.fail(b.id, "the clip is gone");
    program.answer(a.id, { items: [] });
    await expect(first).resolves.toEqual({ items: [] });
    await expect(second).rejects.toBe("the clip is gone");
  });

  it("sends an empty object when a command has no arguments", () => {
    const program = new FakeProgram();
    void createBridge(program, "popup").invoke("notice_ready");
    expect(program.last().args).toEqual({});
  });

  it("subscribes once per event and ends the subscription with its last handler", async () => {
    const program = new FakeProgram();
    const bridge = createBridge(program, "settings");
    const seen: string[] = [];
    const firstListen = bridge.listen<number>("clips:changed", (n) => seen.push(`a${n}`));
    const secondListen = bridge.listen<number>("clips:changed", (n) => seen.push(`b${n}`));
    expect(program.commands()).toEqual(['plugin:event|listen {"event":"clips:changed"}']);
    program.event("clips:changed", 1); // handlers hear events even before the program confirms
    program.answer(1, null);
    const [stopA, stopB] = await Promise.all([firstListen, secondListen]);
    program.event("clips:changed", 2);
    program.event("other:event", 3);
    stopA();
    stopA();
    program.event("clips:changed", 4);
    expect(program.sent).toHaveLength(1);
    stopB();
    expect(program.commands()[1]).toBe('plugin:event|unlisten {"event":"clips:changed"}');
    program.event("clips:changed", 5);
    expect(seen).toEqual(["a1", "b1", "a2", "b2", "b4"]);
  });

  it("a refused subscription rejects and a later listen asks again", async () => {
    const program = new FakeProgram();
    const bridge = createBridge(program, "popup");
    const refused = bridge.listen("toast", () => undefined);
    program.fail(1, "invalid event name");
    await expect(refused).rejects.toBe("invalid event name");
    void bridge.listen("toast", () => undefined);
    expect(program.commands()).toEqual(['plugin:event|listen {"event":"toast"}', 'plugin:event|listen {"event":"toast"}']);
  });

  it("a handler that throws does not keep the event from the others", async () => {
    const program = new FakeProgram();
    const bridge = createBridge(program, "popup");
    const seen: unknown[] = [];
    const thrown: unknown[] = [];
    const onError = (e: unknown) => thrown.push(e);
    process.on("uncaughtException", onError);
    const a = bridge.listen("toast", () => {
      throw new Error("broken view");
    });
    const b = bridge.listen("toast", (p) => seen.push(p));
    program.answer(1, null);
    await Promise.all([a, b]);
    program.event("toast", { key: "toast.copied" });
    await settle();
    process.off("uncaughtException", onError);
    expect(seen).toEqual([{ key: "toast.copied" }]);
    expect(thrown).toHaveLength(1);
  });

  it("a lost connection rejects open calls and every later one", async () => {
    const program = new FakeProgram();
    const bridge = createBridge(program, "queue");
    const open = bridge.invoke("queue_window_ready");
    program.lose();
    await expect(open).rejects.toBe(kConnectionLost);
    await expect(bridge.invoke("queue_window_ready")).rejects.toBe(kConnectionLost);
    program.answer(1, "late");
    expect(program.sent).toHaveLength(1);
  });

  it("ignores messages that are not the program's", async () => {
    const program = new FakeProgram();
    const bridge = createBridge(program, "popup");
    const call = bridge.invoke("popup_state");
    const receive = (program as unknown as { receive: (m: unknown) => void }).receive;
    for (const m of [null, 5, "answer", { kind: "other", id: 1 }, { kind: "answer", id: 99, ok: true, value: 1 }]) receive(m);
    program.answer(1, "right");
    await expect(call).resolves.toBe("right");
  });

  it("takes only names the program or its shell answers", async () => {
    const program = new FakeProgram();
    const bridge = createBridge(program, "popup");
    // @ts-expect-error a name no command has
    const misspelt = bridge.invoke("query_clip");
    program.lose();
    await expect(misspelt).rejects.toBe(kConnectionLost);
  });
});

describe("a call without an answer", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("rejects once the bound has passed, and its late answer is dropped", async () => {
    vi.useFakeTimers();
    const program = new FakeProgram();
    const bridge = createBridge(program, "popup");
    const lost = bridge.invoke("query_clips");
    const answered = bridge.invoke("popup_state");
    let settled = false;
    lost.then(
      () => (settled = true),
      () => (settled = true),
    );
    await vi.advanceTimersByTimeAsync(kAnswerWithinMs - 1);
    expect(settled).toBe(false);
    program.answer(2, "on time");
    await expect(answered).resolves.toBe("on time");
    await vi.advanceTimersByTimeAsync(1);
    await expect(lost).rejects.toBe(noAnswer("query_clips"));
    expect(noAnswer("query_clips")).toBe("Quillmere did not answer query_clips within 10 minutes");
    program.answer(1, "late");
    const next = bridge.invoke("popup_state");
    program.answer(3, "next");
    await expect(next).resolves.toBe("next");
  });

  it("an answered or lost call leaves no timer behind", async () => {
    vi.useFakeTimers();
    const program = new FakeProgram();
    const bridge = createBridge(program, "popup");
    const answered = bridge.invoke("popup_state");
    program.answer(1, null);
    await answered;
    expect(vi.getTimerCount()).toBe(0);
    const open = bridge.invoke("popup_state");
    program.lose();
    await expect(open).rejects.toBe(kConnectionLost);
    expect(vi.getTimerCount()).toBe(0);
  });
});
