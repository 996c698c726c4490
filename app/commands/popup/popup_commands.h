#pragma once

// The popup's commands, each with its source in this folder named for it and its entry in the
// catalogue (app/commands/program_commands.cpp).

#include "app/dispatch/command_task.h"

namespace qm::app {

// "query_clips" {query, textLimit}: one page of clips as list items, or the store's error text.
CommandTask query_clips(Call& call);

// "app_icons" {}: every program icon the cache holds, by icon key, as PNG data URLs.
CommandTask app_icons(Call& call);

// "site_icons" {domains}: the kept website symbols of the domains, as data URLs by domain; the
// missing and old ones are queued for fetching. "site_icons_kept" {domains}: the same, fetching
// nothing.
CommandTask site_icons(Call& call);
CommandTask site_icons_kept(Call& call);

}  // namespace qm::app
