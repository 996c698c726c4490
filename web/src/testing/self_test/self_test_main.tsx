import type { Bridge } from "../../bridge";
import { startPage } from "../../boot/start_page";
import type { WindowPages } from "../../boot/AppRoot";
import { SelfTestPage } from "./SelfTestPage";

// The page of "self-test.html", which only the test hosts load: each window checks its way to
// the program (the test hosts answer "page_test_ping" and take "page_test_report").
const titled = (title: string) =>
  function SelfTest({ bridge }: { bridge: Bridge }) {
    return <SelfTestPage bridge={bridge} title={title} />;
  };

const kSelfTestPages: WindowPages = {
  popup: titled("Quillmere popup"),
  settings: titled("Quillmere settings"),
  notice: titled("Quillmere notice"),
  queue: titled("Quillmere queue"),
};

startPage(kSelfTestPages);
