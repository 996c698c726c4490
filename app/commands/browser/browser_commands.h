#pragma once

#include "app/dispatch/command_task.h"

namespace qm::app {

class Call;

// The browsers with the extension's state in each (an array of rows).
CommandTask browser_overview(Call& call);

// The chain from the program to each supported browser checked, the registration repaired on the
// way (an array of findings); the page's report of it put on the clipboard.
CommandTask browser_check(Call& call);
CommandTask browser_copy_report(Call& call);

// Requests to the extension in one browser: give back one website, all websites, or show its
// welcome page in the profile in front. Null, whether or not the browser is connected.
CommandResult browser_revoke_site(Call& call);
CommandResult browser_revoke_all_sites(Call& call);
CommandResult browser_open_welcome(Call& call);

// The extension's store page, or the browser's own page of the installed extension, opened in
// the browser's program.
CommandTask browser_install_extension(Call& call);
CommandTask browser_open_extensions(Call& call);

}  // namespace qm::app
