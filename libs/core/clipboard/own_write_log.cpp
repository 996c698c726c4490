#include "core/clipboard/own_write_log.h"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/log.h"

namespace qm {

namespace {

constexpr std::string_view kLogTarget = "quillmere_core::own_write";

log::Logger& logger() { return log::get(kLogTarget); }

// An entry written after the moment counts as written at it.
std::chrono::nanoseconds age_at(const OwnWriteEntry& entry, MonotonicInstant at) {
  return entry.written_at > at ? std::chrono::nanoseconds(0) : at - entry.written_at;
}

bool too_old(const OwnWriteEntry& entry, MonotonicInstant at) { return age_at(entry, at) > kOwnWriteMemory; }

bool is_picture(const ContentFingerprint& f) { return f.kind == ContentFingerprint::kPicture; }

// A picture entry can only match a snapshot whose fingerprint will be of a picture of its size.
bool comparable_picture(const OwnWriteEntry& entry, const ClipboardSnapshot& snapshot) {
  if (snapshot.text && !snapshot.text->empty()) return false;
  if (snapshot.files && !snapshot.files->empty()) return false;
  return snapshot.picture && snapshot.picture->width == entry.fingerprint.width &&
         snapshot.picture->height == entry.fingerprint.height;
}

bool same_content(const ContentFingerprint& entry, const ContentFingerprint& read) {
  if (read.kind == ContentFingerprint::kNothing || is_picture(entry) != is_picture(read)) return false;
  if (entry.digest != read.digest || entry.tag != read.tag) return false;
  return !is_picture(entry) || (entry.width == read.width && entry.height == read.height);
}

std::string_view verdict(const OwnWriteEntry& entry, const ClipboardSnapshot& snapshot,
                         const std::optional<ContentFingerprint>& read, MonotonicInstant change_time) {
  if (too_old(entry, change_time)) return "too old";
  if (entry.fingerprint.kind == ContentFingerprint::kNothing) return "not compared";
  if (is_picture(entry.fingerprint) && !comparable_picture(entry, snapshot)) return "other kind or size";
  if (!read || read->kind == ContentFingerprint::kNothing) return "not compared";
  return same_content(entry.fingerprint, *read) ? "same content" : "content differs";
}

std::string describe(const OwnWriteLog& log, const ClipboardSnapshot& snapshot,
                     const std::optional<ContentFingerprint>& read, MonotonicInstant change_time) {
  std::lock_guard lock(log.mutex);
  if (log.entries.empty()) return "no own write remembered";
  std::string out;
  for (const OwnWriteEntry& entry : log.entries) {
    if (!out.empty()) out += "; ";
    auto age = std::chrono::duration_cast<std::chrono::milliseconds>(age_at(entry, change_time)).count();
    out += fmt::format("{}..{} {} ms before, {}: {}", entry.seq_before, entry.seq_after, age,
                       fingerprint_kind_word(entry.fingerprint), verdict(entry, snapshot, read, change_time));
  }
  return out;
}

}  // namespace

void record_own_write(OwnWriteLog& log, const ContentFingerprint& fingerprint, std::uint32_t seq_before,
                      std::uint32_t seq_after, MonotonicInstant now) {
  logger().info("own clipboard write {}..{} recorded ({})", seq_before, seq_after, fingerprint_kind_word(fingerprint));
  std::lock_guard lock(log.mutex);
  std::erase_if(log.entries, [&](const OwnWriteEntry& e) { return too_old(e, now); });
  while (log.entries.size() > kOwnWriteLimit - 1) log.entries.pop_front();
  log.entries.push_back({fingerprint, now, seq_before, seq_after});
}

bool sequence_is_own(const OwnWriteLog& log, std::uint32_t seq) {
  if (seq == 0) return false;
  std::lock_guard lock(log.mutex);
  for (const OwnWriteEntry& e : log.entries)
    if (seq != e.seq_before && seq - e.seq_before <= e.seq_after - e.seq_before) return true;
  return false;
}

void check_own_write(const OwnWriteLog& log, ClipboardSnapshot& snapshot, std::uint32_t announced,
                     MonotonicInstant change_time) {
  if (snapshot.own_write) return;
  if (sequence_is_own(log, snapshot.sequence) || sequence_is_own(log, announced)) {
    snapshot.own_write = true;
    return;
  }
  std::vector<ContentFingerprint> candidates;
  {
    std::lock_guard lock(log.mutex);
    for (const OwnWriteEntry& e : log.entries) {
      if (too_old(e, change_time) || e.fingerprint.kind == ContentFingerprint::kNothing) continue;
      if (is_picture(e.fingerprint) && !(snapshot.picture && snapshot.picture->width == e.fingerprint.width &&
                                         snapshot.picture->height == e.fingerprint.height))
        continue;
      candidates.push_back(e.fingerprint);
    }
  }
  std::optional<ContentFingerprint> read;
  if (!candidates.empty()) {
    read = fingerprint_of_snapshot(snapshot);
    for (const auto& candidate : candidates) {
      if (!same_content(candidate, *read)) continue;
      logger().info("clipboard sequence {} brings back Quillmere's own write", snapshot.sequence);
      snapshot.own_write = true;
      return;
    }
  }
  if (!logger().should_log(log::Level::kInfo)) return;
  logger().info("clipboard sequence {} (announced {}) is no own write: {}", snapshot.sequence, announced,
                describe(log, snapshot, read, change_time));
}

}  // namespace qm
