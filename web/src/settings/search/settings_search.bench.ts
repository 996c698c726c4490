import { bench, describe } from "vitest";

import { searchableEntries } from "./search_index";
import { prepareEntries, searchPrepared } from "./search_rank";

// One keystroke of the settings search over the whole index of a large setup: the fixed table,
// a full transform catalogue, 500 excluded sites and 200 excluded apps. Run it on two cores:
// `taskset -c 0,1 npm run bench`.

const kCategories = ["encoding", "structured", "lines", "paths", "casing", "numbers", "generators"];
const transforms = Array.from({ length: 40 }, (_, i) => ({ id: `t${i}`, category: kCategories[i % kCategories.length], i18nKey: "transform.uppercase", input: "text", editsText: true }));
const sites = Array.from({ length: 500 }, (_, i) => `site-${i}.bank${i % 17}.example`);
const apps = Array.from({ length: 200 }, (_, i) => `Program ${i} Studio.exe`);
const entries = searchableEntries({ transforms, templates: ["creditCard", "iban", "email", "apiKey", "jwt", "password"], apps, sites }, { available: () => true, systemBackdrop: true, windowsFeatures: true });
const prepared = prepareEntries(entries, "en");

describe(`a keystroke over ${entries.length} entries`, () => {
  for (const query of ["h", "hotky", "verlauf", "clear the histroy", "bank12"]) bench(`“${query}”`, () => void searchPrepared(prepared, query));
  bench("preparing the index (each opening of the dialog)", () => void prepareEntries(entries, "en"));
});
