// Serves the real front end to a browser for the end-to-end tests: the loopback shell with the
// embedded pages and the pages' self-test commands. Prints one JSON line with the port, the run's
// token and each window's page address, then runs until its standard input closes.

#include <cstdio>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/assets/embedded_assets.h"
#include "app/configuration/app_configuration.h"
#include "app/shell_loopback/loopback_shell.h"
#include "tests/support/page_test_commands.h"

int main() {
  using namespace qm;
  const app::AppConfiguration config = app::build_app_context(app::embedded_assets());
  auto shell = app::LoopbackShell::start(config);
  if (!shell) {
    std::fprintf(stderr, "%s\n", shell.error().c_str());
    return 1;
  }
  testing::PageTestCommands commands(**shell);
  (*shell)->set_invoke_handler(commands.handler());

  nlohmann::ordered_json pages = nlohmann::ordered_json::object();
  for (const auto& w : config.windows) pages[std::string(w.label)] = (*shell)->page_address(w.label);
  const nlohmann::ordered_json hello = {{"port", (*shell)->port()}, {"token", (*shell)->token()},
                                        {"policy", config.security.page_policy}, {"pages", pages}};
  std::cout << hello.dump() << std::endl;

  // The test runner holds the other end; when it goes, so does this host.
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
