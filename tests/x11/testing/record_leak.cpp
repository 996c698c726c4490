// The record extension frees the state of an asynchronous context only when the server's end of
// data arrives, which a server that went away never sends: the display-loss test leaves it.
// Fontconfig keeps what it loaded for the process's first font (the colour pick's text, through
// Xft) until FcFini, which no program using Xft calls.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:XRecordEnableContextAsync\n"
         "leak:libfontconfig.so\n";
}
