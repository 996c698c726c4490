export const kEnglish = { time: { justNow: "just now" } };
