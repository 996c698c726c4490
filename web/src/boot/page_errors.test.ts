import { describe, expect, it } from "vitest";

import { FakeBridge } from "../testing/fake_bridge";
import { buildReport, describeError, reportPageError, ReportThrottle, stackPlace, type PageErrorReport } from "./page_errors";

const settle = () => new Promise((r) => setTimeout(r, 0));

function errorWithStack(name: string, message: string, stack: string) {
  const e = new Error(message);
  e.name = name;
  e.stack = stack;
  return e;
}

describe("describing an error", () => {
  it.each([
    ["an error object", new TypeError("x is undefined"), "TypeError", "x is undefined"],
    ["an object with name and message", { name: "AbortError", message: "stopped" }, "AbortError", "stopped"],
    ["an object whose name is no text", { name: 5, message: "m" }, "Error", "m"],
    ["an object whose message is no text", { name: "E", message: null }, "E", ""],
    ["a rejection with a number", 5, "number", ""],
    ["a rejection with a text", "gone", "string", ""],
    ["a rejection with nothing", undefined, "undefined", ""],
    ["an object without a message", { name: "E" }, "object", ""],
  ])("%s", (_, error, name, message) => {
    expect(describeError(error)).toMatchObject({ name, message });
  });

  it.each([
    ["the second line names main.tsx", "TypeError: boom\n    at render (http://app/src/main.tsx:42:7)", "main.tsx:42"],
    ["a built bundle", "Error: x\n    at f (quillmere://app/assets/index-7zXj4UKB.js:12:5)", "index-7zXj4UKB.js:12"],
    ["only the message line names a file", "Error in view.ts:3", "view.ts:3"],
    ["the message line is skipped", "Error in a.ts:1\n    at b (b.mjs:9:1)", "b.mjs:9"],
    ["no file with a line", "Error: x\n    at <anonymous>", null],
    ["a file of another kind", "Error: x\n    at style.css:4", null],
  ])("stack place: %s", (_, stack, place) => {
    expect(stackPlace(stack)).toBe(place);
  });

  it.each([
    ["no place given", undefined, "at f (main.tsx:42:1)", "main.tsx:42"],
    ["a place and a stack place", "pipette", "at f (main.tsx:42:1)", "pipette · main.tsx:42"],
    ["a place without a stack place", "pipette", "at <anonymous>", "pipette"],
    ["neither", undefined, "at <anonymous>", null],
  ])("place sent: %s", (_, place, line, sent) => {
    const error = errorWithStack("Error", "m", `Error: m\n    ${line}`);
    expect(buildReport("caught", error, place).place).toBe(sent);
  });
});

describe("the report throttle", () => {
  const report = (n: number | string): PageErrorReport => ({ kind: "error", name: "Error", message: `m${n}`, place: null });

  it("sends the same error once in 10 s and again 10 s after its report", () => {
    const throttle = new ReportThrottle();
    expect(throttle.admit(report(1), 1000)).toBe(true);
    expect(throttle.admit(report(1), 10_999)).toBe(false);
    expect(throttle.admit(report(1), 11_000)).toBe(true);
  });

  it("tells errors apart by kind, name, message and place", () => {
    const throttle = new ReportThrottle();
    const base = report(1);
    for (const r of [base, { ...base, kind: "rejection" as const }, { ...base, name: "TypeError" }, { ...base, place: "a.ts:1" }])
      expect(throttle.admit(r, 0)).toBe(true);
  });

  it("sends at most 20 a minute, and more once the oldest is older than a minute", () => {
    const throttle = new ReportThrottle();
    const sent = Array.from({ length: 25 }, (_, i) => throttle.admit(report(i), i * 100));
    expect(sent.filter(Boolean)).toHaveLength(20);
    expect(sent.slice(20)).toEqual([false, false, false, false, false]);
    // A dropped report is not remembered: the same error goes out once there is room.
    expect(throttle.admit(report(21), 60_000)).toBe(false);
    expect(throttle.admit(report(21), 60_001)).toBe(true);
  });
});

describe("reporting", () => {
  it("sends log_page_error with kind, name, message and place", async () => {
    const bridge = new FakeBridge();
    reportPageError(bridge, "caught", errorWithStack("Error", "no screen", "Error\n at f (pick.tsx:9:1)"), "pipette", new ReportThrottle());
    expect(bridge.log).toEqual([
      { command: "log_page_error", args: { kind: "caught", name: "Error", message: "no screen", place: "pipette · pick.tsx:9" } },
    ]);
  });

  it("a failing log_page_error is swallowed and reports nothing further", async () => {
    const bridge = new FakeBridge().answer("log_page_error", { error: "Command log_page_error not found" });
    const unhandled: unknown[] = [];
    const onUnhandled = (e: unknown) => unhandled.push(e);
    process.on("unhandledRejection", onUnhandled);
    reportPageError(bridge, "error", new Error("a"), undefined, new ReportThrottle());
    await settle();
    process.off("unhandledRejection", onUnhandled);
    expect(bridge.commands()).toEqual(["log_page_error"]);
    expect(unhandled).toEqual([]);
  });
});
