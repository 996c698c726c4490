#include "sync_protocol/pairing/pairing_handshake.h"

#include <gtest/gtest.h>

namespace qm::sync_protocol {
namespace {

noise::Key pairing_key(std::uint8_t seed) {
  noise::Key key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed * 11 + i);
  return key;
}

DeviceInfo device(std::string id, DeviceKind kind) { return {id, id + " name", kind, "os", "ep-" + id, {}, {}}; }

PairingSecret code(std::string text) { return {PairingSecret::Code{std::move(text)}}; }

const PairingCode kLinkCode = pairing_code_from_raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});

Bytes sent(const PairingStep& step) {
  const auto* send = std::get_if<PairingStep::Send>(&step.outcome);
  EXPECT_TRUE(send) << (std::holds_alternative<PairingStep::Failed>(step.outcome)
                            ? std::get<PairingStep::Failed>(step.outcome).error.text()
                            : "another outcome");
  return send ? send->message : Bytes{};
}

std::optional<PairingError> failure(const PairingStep& step) {
  if (const auto* f = std::get_if<PairingStep::Failed>(&step.outcome)) return f->error;
  return std::nullopt;
}

// A joiner and an offerer, up to the frames on the wire.
struct Pairing {
  PairingState joiner;
  PairingState offerer;
  std::vector<Bytes> frames;  // frames 1 ... as sent

  Pairing(PairingSecret joiner_secret, PairingSecret offerer_secret, DeviceInfo joiner_info = device("phone", DeviceKind::Mobile),
          DeviceInfo offerer_info = device("desk", DeviceKind::Computer)) {
    auto started = start_joining(std::move(joiner_secret), pairing_key(1), std::move(joiner_info));
    joiner = std::move(started->state);
    frames.push_back(std::move(started->message));
    offerer = start_offering(std::move(offerer_secret), pairing_key(2), std::move(offerer_info));
  }
};

// Both sides through all five frames: each ends with the other's description and static key.
TEST(PairingHandshake, BothFormsOfTheSameSecretPairThroughFiveFrames) {
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "link" : "code");
    PairingSecret secret = link ? PairingSecret{PairingSecret::Link{kLinkCode}} : code("123456");
    Pairing p(secret, secret);
    EXPECT_EQ(p.frames[0].size(), 33u);
    Bytes second = sent(pairing_step(p.offerer, p.frames[0]));
    EXPECT_EQ(second.size(), 33u);
    Bytes third = sent(pairing_step(p.joiner, second));
    EXPECT_EQ(third.size(), 48u);
    Bytes fourth = sent(pairing_step(p.offerer, third));
    auto joiner_end = pairing_step(p.joiner, fourth);
    const auto* reply = std::get_if<PairingStep::FinishedWithReply>(&joiner_end.outcome);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->peer, device("desk", DeviceKind::Computer));
    EXPECT_EQ(reply->peer_key, *noise::x25519_public(pairing_key(2)));
    auto offerer_end = pairing_step(p.offerer, reply->message);
    const auto* finished = std::get_if<PairingStep::Finished>(&offerer_end.outcome);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->peer, device("phone", DeviceKind::Mobile));
    EXPECT_EQ(finished->peer_key, *noise::x25519_public(pairing_key(1)));
    // Both are over: anything further is refused.
    for (PairingState* side : {&p.joiner, &p.offerer}) {
      EXPECT_EQ(failure(pairing_step(*side, fourth)), PairingError::after_end());
    }
  }
}

TEST(PairingHandshake, SecretsThatDifferNeverPairAndFailAtTheThirdFrame) {
  struct Row {
    std::string what;
    PairingSecret joiner;
    PairingSecret offerer;
  };
  const Row rows[] = {
      {"wrong code", code("123456"), code("123457")},
      {"code against link of the same text", code(kLinkCode.text), {PairingSecret::Link{kLinkCode}}},
      {"link against code", {PairingSecret::Link{kLinkCode}}, code(kLinkCode.text)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Pairing p(row.joiner, row.offerer);
    Bytes second = sent(pairing_step(p.offerer, p.frames[0]));
    Bytes third = sent(pairing_step(p.joiner, second));
    auto refused = pairing_step(p.offerer, third);
    ASSERT_TRUE(failure(refused));
    EXPECT_EQ(failure(refused)->text(), "the pairing code did not match");
    EXPECT_EQ(failure(pairing_step(p.offerer, third)), PairingError::after_end());
  }
}

TEST(PairingHandshake, ACodeIsTwentySixBase32LettersWithoutPadding) {
  std::array<std::uint8_t, 16> zeros{};
  std::array<std::uint8_t, 16> ones{};
  ones.fill(0xFF);
  EXPECT_EQ(pairing_code_from_raw(zeros).text, std::string(26, 'a'));
  EXPECT_EQ(pairing_code_from_raw(ones).text, std::string(25, '7') + "4");
  // RFC 4648's bit order: "f" (0x66) starts "my".
  std::array<std::uint8_t, 16> f{0x66};
  EXPECT_EQ(pairing_code_from_raw(f).text.substr(0, 2), "my");
  for (int i = 0; i < 50; ++i) {
    auto made = new_pairing_code();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->text.size(), 26u);
    EXPECT_EQ(made->text.find_first_not_of("abcdefghijklmnopqrstuvwxyz234567"), std::string::npos);
    EXPECT_EQ(pairing_code_from_raw(made->raw), *made);
  }
  auto none = [](std::span<std::uint8_t>) { return false; };
  EXPECT_EQ(new_pairing_code(none).error().text(), "no random numbers available");
}

TEST(PairingHandshake, NoRandomNumbersFailEachStepThatDrawsThem) {
  auto none = [](std::span<std::uint8_t>) { return false; };
  EXPECT_EQ(start_joining(code("1"), pairing_key(1), device("p", DeviceKind::Mobile), none).error(),
            PairingError::no_random());
  Pairing p(code("1"), code("1"));
  p.offerer.random = none;
  EXPECT_EQ(failure(pairing_step(p.offerer, p.frames[0])), PairingError::no_random());
  // The joiner's Noise ephemeral key.
  Pairing q(code("1"), code("1"));
  Bytes second = sent(pairing_step(q.offerer, q.frames[0]));
  q.joiner.random = none;
  EXPECT_EQ(failure(pairing_step(q.joiner, second)), PairingError::no_random());

}

TEST(PairingHandshake, BadSpake2MessagesAreUnreadableOnEitherSide) {
  Pairing p(code("1"), code("1"));
  Bytes identity(33, 0);
  identity[0] = 0x53;
  identity[1] = 0x01;
  struct Row {
    std::string what;
    Bytes message;
  };
  const Row rows[] = {
      {"32 bytes", Bytes(p.frames[0].begin(), p.frames[0].end() - 1)},
      {"34 bytes", [&] { Bytes m = p.frames[0]; m.push_back(1); return m; }()},
      {"prefix T", [&] { Bytes m = p.frames[0]; m[0] = 'T'; return m; }()},
      {"the identity point", identity},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Pairing fresh(code("1"), code("1"));
    EXPECT_EQ(failure(pairing_step(fresh.offerer, row.message)), PairingError::unreadable());
    EXPECT_EQ(failure(pairing_step(fresh.joiner, row.message)), PairingError::unreadable());
    EXPECT_EQ(failure(pairing_step(fresh.offerer, fresh.frames[0])), PairingError::after_end());
  }
  // The joiner fed its own SPAKE2 message back.
  EXPECT_EQ(failure(pairing_step(p.joiner, p.frames[0])), PairingError::unreadable());
}

// Runs a good pairing up to the frame `n` (1-based), handing `change` the frame before it is read.
struct Cut {
  int frame;
  std::function<void(Bytes&)> change;
};

PairingStep run_until(Pairing& p, const Cut& cut) {
  Bytes frame = p.frames[0];
  for (int n = 1;; ++n) {
    PairingState& reader = n % 2 == 1 ? p.offerer : p.joiner;
    if (n == cut.frame) cut.change(frame);
    PairingStep step = pairing_step(reader, frame);
    if (n == cut.frame) return step;
    if (auto* send = std::get_if<PairingStep::Send>(&step.outcome)) {
      frame = send->message;
    } else if (auto* reply = std::get_if<PairingStep::FinishedWithReply>(&step.outcome)) {
      frame = reply->message;
    } else {
      return step;
    }
  }
}

TEST(PairingHandshake, NoiseFramesCutOrChangedAreTakenAsTheCodeNotMatching) {
  auto cut_one = [](Bytes& f) { f.pop_back(); };
  auto flip = [](Bytes& f) { f[f.size() / 2] ^= 1; };
  for (int frame : {3, 4, 5}) {
    for (const auto& change : {std::function<void(Bytes&)>(cut_one), std::function<void(Bytes&)>(flip)}) {
      SCOPED_TRACE(frame);
      Pairing p(code("42"), code("42"));
      EXPECT_EQ(failure(run_until(p, {frame, change})), PairingError::code_mismatch());
    }
  }
}

TEST(PairingHandshake, DeviceInfoPayloadsFollowTheRecordRules) {
  // The offerer's description as the joiner reads it from frame 4, written by a raw responder.
  struct Row {
    std::string what;
    std::string payload;
    bool readable;
  };
  const std::string info = *encode_device_info(device("desk", DeviceKind::Computer));
  const Row rows[] = {
      {"as written", info, true},
      {"spaces and line breaks after it", info + " \r\n\t ", true},
      {"x after it", info + "x", false},
      {"not a description", "{}", false},
      {"empty", "", false},
      {"65000 bytes", *encode_device_info({"desk", std::string(64900, 'n'), DeviceKind::Computer, "os", "ep", {}, {}}),
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Pairing p(code("7"), code("7"));
    Bytes second = sent(pairing_step(p.offerer, p.frames[0]));
    Bytes third = sent(pairing_step(p.joiner, second));
    // Swap the offerer's own description by writing frame 4 with the payload under test.
    auto& noise = std::get<PairingState::Noise>(p.offerer.stage).handshake;
    ASSERT_TRUE(noise.read_message(third));
    auto fourth = noise.write_message(as_bytes(row.payload));
    ASSERT_TRUE(fourth);
    auto step = pairing_step(p.joiner, *fourth);
    if (row.readable) {
      EXPECT_TRUE(std::holds_alternative<PairingStep::FinishedWithReply>(step.outcome));
    } else {
      EXPECT_EQ(failure(step), PairingError::unreadable());
    }
  }
}

TEST(PairingHandshake, AnOwnDescriptionTooLargeForOneMessageIsANoiseFailure) {
  Pairing p(code("7"), code("7"), device("phone", DeviceKind::Mobile),
            {"desk", std::string(65500, 'n'), DeviceKind::Computer, "os", "ep", {}, {}});
  Bytes second = sent(pairing_step(p.offerer, p.frames[0]));
  Bytes third = sent(pairing_step(p.joiner, second));
  auto step = pairing_step(p.offerer, third);
  ASSERT_TRUE(failure(step));
  EXPECT_EQ(failure(step)->kind, PairingError::Kind::NoiseFailure);
}

// A joiner that replays a captured first frame to a new offer: the offerer answers, but the
// replayer lacks the first joiner's SPAKE2 secret, so its third frame fails.
TEST(PairingHandshake, AReplayedFirstFrameFailsAtTheThirdFrame) {
  Pairing captured(code("9"), code("9"));
  PairingState offerer = start_offering(code("9"), pairing_key(2), device("desk", DeviceKind::Computer));
  Bytes second = sent(pairing_step(offerer, captured.frames[0]));
  // The replayer runs its own SPAKE2 with the right code but other secrets.
  Pairing replayer(code("9"), code("9"));
  Bytes third = sent(pairing_step(replayer.joiner, second));
  EXPECT_EQ(failure(pairing_step(offerer, third)), PairingError::code_mismatch());
}

TEST(PairingHandshake, FramesInTheWrongOrderOrAnOffererFedItsOwnFramesFail) {
  {
    Pairing p(code("5"), code("5"));
    Bytes second = sent(pairing_step(p.offerer, p.frames[0]));
    // The offerer fed its own SPAKE2 message, then the joiner fed frame 1 again.
    EXPECT_EQ(failure(pairing_step(p.offerer, second)), PairingError::code_mismatch());
  }
  {
    Pairing p(code("5"), code("5"));
    Bytes second = sent(pairing_step(p.offerer, p.frames[0]));
    Bytes third = sent(pairing_step(p.joiner, second));
    Bytes fourth = sent(pairing_step(p.offerer, third));
    EXPECT_EQ(failure(pairing_step(p.offerer, fourth)), PairingError::code_mismatch());
  }
  {
    Pairing p(code("5"), code("5"));
    Bytes second = sent(pairing_step(p.offerer, p.frames[0]));
    Bytes third = sent(pairing_step(p.joiner, second));
    // The joiner given frame 3 (its own) where frame 4 belongs.
    EXPECT_EQ(failure(pairing_step(p.joiner, third)), PairingError::code_mismatch());
  }
}

}  // namespace
}  // namespace qm::sync_protocol
