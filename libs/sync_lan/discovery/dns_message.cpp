#include "sync_lan/discovery/dns_message.h"

#include <map>
#include <optional>

namespace qm::sync_lan::discovery {
namespace {

constexpr std::size_t kMaxLabel = 63;
constexpr std::size_t kMaxWireName = 255;
constexpr std::uint16_t kClassIn = 1;

// Splits dotted text into raw labels; none when a label is empty or too long, or an escape dangles.
std::optional<std::vector<std::string>> split_labels(std::string_view name) {
  std::vector<std::string> labels;
  if (name == ".") return labels;
  std::string label;
  std::size_t wire = 1;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '\\') {
      if (i + 1 >= name.size()) return std::nullopt;
      label.push_back(name[++i]);
    } else if (c == '.') {
      if (label.empty() || label.size() > kMaxLabel) return std::nullopt;
      wire += label.size() + 1;
      labels.push_back(std::move(label));
      label.clear();
    } else {
      label.push_back(c);
    }
  }
  if (!label.empty()) {  // no trailing dot
    if (label.size() > kMaxLabel) return std::nullopt;
    wire += label.size() + 1;
    labels.push_back(std::move(label));
  }
  if (wire > kMaxWireName) return std::nullopt;
  return labels;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t pos() const { return pos_; }
  std::size_t left() const { return bytes_.size() - pos_; }

  bool u8(std::uint8_t& out) {
    if (left() < 1) return false;
    out = bytes_[pos_++];
    return true;
  }
  bool u16(std::uint16_t& out) {
    if (left() < 2) return false;
    out = static_cast<std::uint16_t>(bytes_[pos_] << 8 | bytes_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  bool u32(std::uint32_t& out) {
    std::uint16_t hi = 0, lo = 0;
    if (!u16(hi) || !u16(lo)) return false;
    out = static_cast<std::uint32_t>(hi) << 16 | lo;
    return true;
  }
  bool skip(std::size_t n) {
    if (left() < n) return false;
    pos_ += n;
    return true;
  }

  // A name at the read position; pointers must point before the label that holds them, so a
  // chain of them always ends.
  std::expected<std::string, std::string> name() {
    std::string text;
    std::size_t wire = 1;
    std::size_t at = pos_;
    std::optional<std::size_t> resume;
    std::size_t floor = pos_;  // the next pointer must point below this
    for (;;) {
      if (at >= bytes_.size()) return std::unexpected("name runs past the end");
      std::uint8_t len = bytes_[at];
      if ((len & 0xC0) == 0xC0) {
        if (at + 1 >= bytes_.size()) return std::unexpected("name pointer runs past the end");
        std::size_t target = static_cast<std::size_t>(len & 0x3F) << 8 | bytes_[at + 1];
        if (target >= floor) return std::unexpected("name pointer does not point back");
        if (!resume) resume = at + 2;
        floor = target;
        at = target;
        continue;
      }
      if ((len & 0xC0) != 0) return std::unexpected("name label of an unknown kind");
      if (len == 0) {
        ++at;
        break;
      }
      if (at + 1 + len > bytes_.size()) return std::unexpected("name label runs past the end");
      wire += len + 1u;
      if (wire > kMaxWireName) return std::unexpected("name longer than 255 bytes");
      text += escape_dns_label(
          std::string_view(reinterpret_cast<const char*>(bytes_.data() + at + 1), len));
      text.push_back('.');
      at += 1 + len;
    }
    pos_ = resume ? *resume : at;
    if (text.empty()) text.push_back('.');
    return text;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

std::expected<bool, std::string> read_record(Reader& r, DnsRecord& out) {
  auto name = r.name();
  if (!name) return std::unexpected(name.error());
  std::uint16_t type = 0, klass = 0, rdlength = 0;
  std::uint32_t ttl = 0;
  if (!r.u16(type) || !r.u16(klass) || !r.u32(ttl) || !r.u16(rdlength))
    return std::unexpected("record header runs past the end");
  if (r.left() < rdlength) return std::unexpected("record data runs past the end");
  std::size_t end = r.pos() + rdlength;
  out = DnsRecord{};
  out.name = std::move(*name);
  out.type = type;
  out.cache_flush = (klass & 0x8000) != 0;
  out.ttl = ttl;
  bool known = (klass & 0x7FFF) == kClassIn;
  switch (known ? type : 0) {
    case dns_type::kA:
    case dns_type::kAaaa: {
      std::size_t size = type == dns_type::kA ? 4 : 16;
      if (rdlength != size) return std::unexpected("address record of the wrong length");
      for (std::size_t i = 0; i < size; ++i) r.u8(out.address[i]);
      break;
    }
    case dns_type::kPtr: {
      auto target = r.name();
      if (!target) return std::unexpected(target.error());
      out.target = std::move(*target);
      break;
    }
    case dns_type::kSrv: {
      if (!r.u16(out.priority) || !r.u16(out.weight) || !r.u16(out.port))
        return std::unexpected("SRV record runs past the end");
      auto target = r.name();
      if (!target) return std::unexpected(target.error());
      out.target = std::move(*target);
      break;
    }
    case dns_type::kTxt: {
      while (r.pos() < end) {
        std::uint8_t len = 0;
        r.u8(len);
        if (r.pos() + len > end) return std::unexpected("TXT string runs past its record");
        std::string s(len, '\0');
        for (std::uint8_t i = 0; i < len; ++i) {
          std::uint8_t b = 0;
          r.u8(b);
          s[i] = static_cast<char>(b);
        }
        if (!s.empty()) out.txt.push_back(std::move(s));
      }
      break;
    }
    default:
      r.skip(rdlength);
      return false;
  }
  if (r.pos() != end) return std::unexpected("record data of the wrong length");
  return true;
}

class Writer {
 public:
  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
    out_.push_back(static_cast<std::uint8_t>(v));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v >> 16));
    u16(static_cast<std::uint16_t>(v));
  }
  void name(std::string_view text) {
    auto labels = split_labels(text).value_or(std::vector<std::string>{});
    for (std::size_t i = 0; i < labels.size(); ++i) {
      // The suffix as it stands on the wire, byte for byte: a pointer to a suffix that differs in
      // case would give another name back, and a label may hold any byte, a NUL among them.
      std::string key;
      for (std::size_t j = i; j < labels.size(); ++j) {
        key.push_back(static_cast<char>(labels[j].size()));
        key += labels[j];
      }
      if (auto it = suffixes_.find(key); it != suffixes_.end()) {
        u16(static_cast<std::uint16_t>(0xC000 | it->second));
        return;
      }
      if (out_.size() < 0x3FFF) suffixes_.emplace(std::move(key), out_.size());
      u8(static_cast<std::uint8_t>(labels[i].size()));
      out_.insert(out_.end(), labels[i].begin(), labels[i].end());
    }
    u8(0);
  }
  std::size_t size() const { return out_.size(); }
  void patch16(std::size_t at, std::uint16_t v) {
    out_[at] = static_cast<std::uint8_t>(v >> 8);
    out_[at + 1] = static_cast<std::uint8_t>(v);
  }
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
  std::map<std::string, std::size_t> suffixes_;
};

void write_record(Writer& w, const DnsRecord& rec) {
  w.name(rec.name);
  w.u16(rec.type);
  w.u16(static_cast<std::uint16_t>(kClassIn | (rec.cache_flush ? 0x8000 : 0)));
  w.u32(rec.ttl);
  std::size_t length_at = w.size();
  w.u16(0);
  std::size_t start = w.size();
  switch (rec.type) {
    case dns_type::kA:
      for (int i = 0; i < 4; ++i) w.u8(rec.address[i]);
      break;
    case dns_type::kAaaa:
      for (auto b : rec.address) w.u8(b);
      break;
    case dns_type::kPtr:
      w.name(rec.target);
      break;
    case dns_type::kSrv:
      w.u16(rec.priority);
      w.u16(rec.weight);
      w.u16(rec.port);
      w.name(rec.target);
      break;
    case dns_type::kTxt:
      if (rec.txt.empty()) w.u8(0);  // a TXT record holds at least one string
      for (const auto& s : rec.txt) {
        auto len = std::min<std::size_t>(s.size(), 255);
        w.u8(static_cast<std::uint8_t>(len));
        for (std::size_t i = 0; i < len; ++i) w.u8(static_cast<std::uint8_t>(s[i]));
      }
      break;
    default:
      break;
  }
  w.patch16(length_at, static_cast<std::uint16_t>(w.size() - start));
}

}  // namespace

std::string escape_dns_label(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  for (char c : label) {
    if (c == '.' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool valid_dns_name(std::string_view name) { return split_labels(name).has_value(); }

bool same_dns_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::expected<DnsMessage, std::string> read_dns_message(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxDnsMessage) return std::unexpected("message too large");
  Reader r(bytes);
  DnsMessage m;
  std::uint16_t flags = 0, qd = 0, an = 0, ns = 0, ar = 0;
  if (!r.u16(m.id) || !r.u16(flags) || !r.u16(qd) || !r.u16(an) || !r.u16(ns) || !r.u16(ar))
    return std::unexpected("header runs past the end");
  m.response = (flags & 0x8000) != 0;
  // A question takes at least 5 bytes and a record 11: counts the bytes cannot hold are refused
  // before anything is reserved.
  if (static_cast<std::size_t>(qd) * 5 + (static_cast<std::size_t>(an) + ns + ar) * 11 > r.left())
    return std::unexpected("counts larger than the message");
  for (std::uint16_t i = 0; i < qd; ++i) {
    auto name = r.name();
    if (!name) return std::unexpected(name.error());
    std::uint16_t type = 0, klass = 0;
    if (!r.u16(type) || !r.u16(klass)) return std::unexpected("question runs past the end");
    if ((klass & 0x7FFF) != kClassIn && (klass & 0x7FFF) != 255) continue;
    m.questions.push_back({std::move(*name), type, (klass & 0x8000) != 0});
  }
  for (auto* section : {&m.answers, &m.authorities, &m.additionals}) {
    std::uint16_t count = section == &m.answers ? an : section == &m.authorities ? ns : ar;
    for (std::uint16_t i = 0; i < count; ++i) {
      DnsRecord rec;
      auto used = read_record(r, rec);
      if (!used) return std::unexpected(used.error());
      if (*used) section->push_back(std::move(rec));
    }
  }
  return m;
}

std::vector<std::uint8_t> write_dns_message(const DnsMessage& m) {
  Writer w;
  w.u16(m.id);
  w.u16(m.response ? 0x8400 : 0);  // a response is authoritative
  w.u16(static_cast<std::uint16_t>(m.questions.size()));
  w.u16(static_cast<std::uint16_t>(m.answers.size()));
  w.u16(static_cast<std::uint16_t>(m.authorities.size()));
  w.u16(static_cast<std::uint16_t>(m.additionals.size()));
  for (const auto& q : m.questions) {
    w.name(q.name);
    w.u16(q.type);
    w.u16(static_cast<std::uint16_t>(kClassIn | (q.unicast_response ? 0x8000 : 0)));
  }
  for (const auto* section : {&m.answers, &m.authorities, &m.additionals})
    for (const auto& rec : *section) write_record(w, rec);
  return w.take();
}

}  // namespace qm::sync_lan::discovery
