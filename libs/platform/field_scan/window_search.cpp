#include "platform/field_scan/window_search.h"

#include "platform/browser_window/render_widgets.h"

namespace qm::platform {

WindowSearchOutcome search_window_fields(const WindowSearchContext& context, std::uint64_t window, std::uint8_t kind,
                                         FieldCache& cache) {
  std::optional<PageFieldAnswer> page;
  std::vector<std::uint64_t> content_windows;
  if (kind == kWindowKindBrowser) {
    if (context.page_fields) page = context.page_fields(window);
    if (!page || !page->frames.empty()) content_windows = collect_render_widgets(context.windows, window);
  }

  std::optional<std::vector<FoundField>> automation;
  bool not_ready = false;
  bool look_at_content = true;
  const WindowFields own = context.search.find_fields_in_window(window);
  switch (own.outcome) {
    case WindowFields::Outcome::kTimedOut:
      if (!page) return WindowSearchOutcome::kTimedOut;
      look_at_content = false;
      break;
    case WindowFields::Outcome::kFailed:
      break;
    case WindowFields::Outcome::kFound:
      automation = own.fields;
      break;
  }

  for (const std::uint64_t content : look_at_content ? content_windows : std::vector<std::uint64_t>{}) {
    if (context.wait_out_pause) context.wait_out_pause();
    if (context.job_current && !context.job_current()) break;
    const WindowFields found = context.search.find_fields_in_window(content);
    if (found.outcome == WindowFields::Outcome::kTimedOut) {
      if (!page) return WindowSearchOutcome::kTimedOut;
      automation.reset();
      break;
    }
    if (found.outcome == WindowFields::Outcome::kFailed) continue;
    if (found.fields.empty() && !context.search.content_tree_ready(content)) not_ready = true;
    if (!automation) automation.emplace();
    append_new_fields(*automation, found.fields);
  }

  std::optional<std::vector<FoundField>> list = page ? std::optional(merge_page_fields(automation, *page)) : automation;
  if (!list) {
    cache.erase(window);
    return WindowSearchOutcome::kFailed;
  }
  if (list->size() > kMaxWindowFields) list->resize(kMaxWindowFields);
  cache[window] = std::move(*list);
  // A page that answered is taken as it stands.
  return not_ready && !page ? WindowSearchOutcome::kFoundNotReady : WindowSearchOutcome::kFound;
}

}  // namespace qm::platform
