#pragma once

#include <string>

#include "app/shell_webkit/event_loop.h"

typedef struct _WebKitWebView WebKitWebView;

namespace qm::app {

// Makes a window's web view behave like part of a desktop program rather than a browser: no
// browser context menu and no browser keys (inspector, caret browsing, history gestures). The
// pages' own menus and the editing keys of text fields stay. Posts the job to the event loop and
// returns at once.
void tune_webview(EventLoop& loop, std::string label, WebKitWebView* view);

}  // namespace qm::app
