// quillmere-test-relay: the tests' relay server as a program of its own, for tests that run the
// desktop program whole. It listens on 127.0.0.1 only, writes its certificate to the file given,
// prints "relay <url>" once it listens and "endpoint <id>" for each endpoint whose hello it took,
// and ends on SIGTERM or SIGINT.
//
//   quillmere-test-relay --certificate FILE [--port N]

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/sync_relay/testing/relay/test_relay.h"

int main(int argc, char** argv) {
  std::string certificate;
  unsigned long port = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--certificate") {
      certificate = argv[i + 1];
    } else if (flag == "--port") {
      port = std::strtoul(argv[i + 1], nullptr, 10);
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (certificate.empty() || port > 65535) {
    std::fprintf(stderr, "usage: quillmere-test-relay --certificate FILE [--port N]\n");
    return 2;
  }
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  // Blocked before any thread starts, so that only sigwait below takes them.
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  auto relay = qm::testing::TestRelay::start(certificate, static_cast<std::uint16_t>(port),
                                             [](const qm::sync_lan::EndpointId& id) {
                                               std::printf("endpoint %s\n", id.to_text().c_str());
                                               std::fflush(stdout);
                                             });
  if (!relay) {
    std::fprintf(stderr, "%s\n", relay.error().c_str());
    return 1;
  }
  std::printf("relay %s\n", (*relay)->url().c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&ending, &signal);
  relay->reset();
  return 0;
}
