// The toolkit and the web engine keep caches for the life of the process (fonts, the script
// engine's tables, the file chooser's buffers, which are reached only through GLib's allocator and
// unwind no further) that the leak checker of the sanitizer build would report at exit. Only this
// test binary's own code is held to it.

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libglib-2.0.so\n";
}
