// The record extension frees the state of an asynchronous context only when the server's end of
// data arrives, which a server that went away never sends: the display-loss test leaves it.
extern "C" const char* __lsan_default_suppressions() { return "leak:XRecordEnableContextAsync\n"; }
