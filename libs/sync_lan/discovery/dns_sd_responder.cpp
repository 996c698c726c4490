#include "sync_lan/discovery/dns_sd_responder.h"

#include <arpa/inet.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <variant>

#include "runtime/bounded_channel.h"
#include "sync_lan/discovery/dns_message.h"

namespace qm::sync_lan::discovery {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kMaxKnownAnswers = 40;
constexpr std::size_t kMaxQuestions = 60;
constexpr std::size_t kMaxHeldEvents = 1024;
constexpr auto kLongestQueryGap = 60s;

std::optional<DnsRecord> address_record(const std::string& host, const std::string& text) {
  DnsRecord r;
  r.name = host;
  r.cache_flush = true;
  r.ttl = kHostTtl;
  if (inet_pton(AF_INET, text.c_str(), r.address.data()) == 1) {
    r.type = dns_type::kA;
  } else if (inet_pton(AF_INET6, text.c_str(), r.address.data()) == 1) {
    r.type = dns_type::kAaaa;
  } else {
    return std::nullopt;
  }
  return r;
}

std::string address_text(const DnsRecord& r) {
  char buf[INET6_ADDRSTRLEN] = {};
  inet_ntop(r.type == dns_type::kA ? AF_INET : AF_INET6, r.address.data(), buf, sizeof buf);
  return buf;
}

// Same owner, type and data; the TTL and flush bit aside.
bool same_record(const DnsRecord& a, const DnsRecord& b) {
  return a.type == b.type && same_dns_name(a.name, b.name) && same_dns_name(a.target, b.target) &&
         a.port == b.port && a.priority == b.priority && a.weight == b.weight && a.txt == b.txt &&
         a.address == b.address;
}

// What tells records of one owner name apart: the type and the data, names in lower case.
std::string identity(const DnsRecord& r) {
  std::string id;
  id.push_back(static_cast<char>(r.type >> 8));
  id.push_back(static_cast<char>(r.type));
  for (char c : r.target) id.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  id.push_back('\0');
  for (auto v : {r.priority, r.weight, r.port}) {
    id.push_back(static_cast<char>(v >> 8));
    id.push_back(static_cast<char>(v));
  }
  id.append(reinterpret_cast<const char*>(r.address.data()), r.address.size());
  for (const auto& t : r.txt) {
    id.push_back(static_cast<char>(t.size()));
    id += t;
  }
  return id;
}

TxtProperties parse_txt(const std::vector<std::string>& strings) {
  TxtProperties props;
  for (const auto& s : strings) {
    auto eq = s.find('=');
    std::string key = s.substr(0, eq);
    if (key.empty()) continue;
    bool seen = std::any_of(props.begin(), props.end(),
                            [&](const auto& p) { return same_dns_name(p.first, key); });
    if (seen) continue;  // the first of a key counts
    props.emplace_back(std::move(key), eq == std::string::npos ? std::string() : s.substr(eq + 1));
  }
  return props;
}

struct Registration {
  ServiceRecord record;
  std::vector<DnsRecord> records;  // PTR, SRV, TXT, then the addresses
  int announcements_left = 2;
  Clock::time_point next_announcement;
};

struct CacheEntry {
  DnsRecord record;
  Clock::time_point received;
  Clock::time_point expires;
  bool refresh_asked = false;
  std::uint64_t seq = 0;  // order of arrival
};

struct Browse {
  explicit Browse(runtime::BoundedSender<MdnsEvent> s) : sender(std::move(s)) {}
  std::string type;
  runtime::BoundedSender<MdnsEvent> sender;
  std::deque<MdnsEvent> held;  // waiting for room in the channel
  std::map<std::string, std::string> seen;  // lower-case full name -> as announced, reported Found
  std::map<std::string, ResolvedService> resolved;        // by lower-case full name
  std::map<std::string, std::set<std::string>> hosts;     // lower-case host -> full names on it
  std::vector<DnsQuestion> questions;  // what resolving still needs, asked with the next query
  Clock::time_point next_query;
  Clock::duration query_gap = 1s;
  Clock::time_point next_detail_query;
};

struct Register { ServiceRecord record; };
struct Unregister { std::string full_name; std::promise<void> done; };
struct StartBrowse { std::string type; runtime::BoundedSender<MdnsEvent> sender; };
struct Stop { std::promise<void> done; };
using Command = std::variant<Register, Unregister, StartBrowse, Stop>;

}  // namespace

std::string ServiceRecord::full_name() const {
  return escape_dns_label(instance_name) + "." + service_type;
}

std::expected<void, std::string> check_service_record(const ServiceRecord& r) {
  if (!valid_dns_name(r.service_type) || !r.service_type.ends_with(".local."))
    return std::unexpected("service type is not a local DNS name");
  if (r.instance_name.empty() || r.instance_name.size() > 63)
    return std::unexpected("instance name must have 1 to 63 bytes");
  if (!valid_dns_name(r.full_name())) return std::unexpected("full name is too long");
  if (!valid_dns_name(r.host_name) || !r.host_name.ends_with(".local."))
    return std::unexpected("host name is not a local DNS name");
  for (const auto& [key, value] : r.properties) {
    if (key.empty() || key.find('=') != std::string::npos)
      return std::unexpected("TXT key is empty or holds '='");
    if (key.size() + 1 + value.size() > 255) return std::unexpected("TXT property is over 255 bytes");
  }
  for (const auto& a : r.addresses)
    if (!address_record(r.host_name, a)) return std::unexpected("address does not read: " + a);
  return {};
}

struct DnsSdResponder::Impl {
  explicit Impl(std::unique_ptr<MdnsLink> l) : link(std::move(l)) {}

  std::unique_ptr<MdnsLink> link;
  std::mutex mutex;
  std::deque<Command> commands;
  bool stopped = false;  // under `mutex`: no more requests

  // The thread's own state.
  std::map<std::string, Registration> registrations;  // by lower-case full name
  // By lower-case owner name, then by `identity`.
  std::map<std::string, std::map<std::string, CacheEntry>> cache;
  std::size_t cached = 0;
  std::uint64_t arrivals = 0;
  Clock::time_point next_expiry = Clock::time_point::max();   // no record expires before
  Clock::time_point next_refresh = Clock::time_point::max();  // no record is due for a query before
  std::vector<Browse> browses;

  bool post(Command c) {
    {
      std::lock_guard lock(mutex);
      if (stopped) return false;
      if (std::holds_alternative<Stop>(c)) stopped = true;
      commands.push_back(std::move(c));
    }
    link->wake();
    return true;
  }

  static std::string key(const std::string& name) {
    std::string k = name;
    for (auto& c : k)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
  }

  void send(const DnsMessage& m) {
    auto bytes = write_dns_message(m);
    if (bytes.size() <= kMaxDnsMessage) link->send(bytes);
  }

  void announce(const Registration& reg, bool goodbye) {
    DnsMessage m;
    m.response = true;
    m.answers = reg.records;
    if (goodbye)
      for (auto& r : m.answers) r.ttl = 0;
    send(m);
  }

  void run() {
    for (;;) {
      std::deque<Command> todo;
      {
        std::lock_guard lock(mutex);
        todo.swap(commands);
      }
      for (auto& c : todo)
        if (!apply(c)) return;
      auto now = Clock::now();
      timers(now);
      deliver_held();
      auto next = next_timer(now);
      // Events held back for a full channel are offered again soon: the browsing side gives no
      // word when it takes one.
      bool holding = std::any_of(browses.begin(), browses.end(), [](const Browse& b) { return !b.held.empty(); });
      auto wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(next - now),
                             0ms, holding ? 2ms : 250ms);
      if (auto packet = link->receive(wait)) handle(*packet);
    }
  }

  // False once the responder stopped.
  bool apply(Command& c) {
    if (auto* r = std::get_if<Register>(&c)) {
      Registration reg;
      reg.record = std::move(r->record);
      build_records(reg);
      reg.next_announcement = Clock::now();
      registrations[key(reg.record.full_name())] = std::move(reg);
    } else if (auto* u = std::get_if<Unregister>(&c)) {
      if (auto it = registrations.find(key(u->full_name)); it != registrations.end()) {
        announce(it->second, true);
        registrations.erase(it);
      }
      u->done.set_value();
    } else if (auto* b = std::get_if<StartBrowse>(&c)) {
      Browse browse(std::move(b->sender));
      browse.type = b->type;
      browse.next_query = browse.next_detail_query = Clock::now();
      browse.held.push_back({MdnsEvent::Kind::SearchStarted, b->type, {}});
      start(browse);
      browses.push_back(std::move(browse));
      deliver_held();
    } else if (auto* s = std::get_if<Stop>(&c)) {
      for (const auto& [name, reg] : registrations) announce(reg, true);
      registrations.clear();
      browses.clear();
      s->done.set_value();
      return false;
    }
    return true;
  }

  void build_records(Registration& reg) {
    const auto& rec = reg.record;
    const std::string full = rec.full_name();
    DnsRecord ptr;
    ptr.name = rec.service_type;
    ptr.type = dns_type::kPtr;
    ptr.ttl = kOtherTtl;
    ptr.target = full;
    DnsRecord srv;
    srv.name = full;
    srv.type = dns_type::kSrv;
    srv.cache_flush = true;
    srv.ttl = kHostTtl;
    srv.port = rec.port;
    srv.target = rec.host_name;
    DnsRecord txt;
    txt.name = full;
    txt.type = dns_type::kTxt;
    txt.cache_flush = true;
    txt.ttl = kOtherTtl;
    for (const auto& [k, v] : rec.properties) txt.txt.push_back(k + "=" + v);
    reg.records = {ptr, srv, txt};
    auto addresses = rec.auto_addresses ? link->local_addresses() : rec.addresses;
    for (const auto& a : addresses)
      if (auto r = address_record(rec.host_name, a)) reg.records.push_back(*r);
  }

  Clock::time_point next_timer(Clock::time_point now) const {
    auto next = now + 1s;
    for (const auto& [n, reg] : registrations)
      if (reg.announcements_left > 0) next = std::min(next, reg.next_announcement);
    for (const auto& b : browses) {
      next = std::min(next, b.next_query);
      if (!b.questions.empty()) next = std::min(next, b.next_detail_query);
    }
    next = std::min({next, next_expiry, next_refresh});
    return next;
  }

  void timers(Clock::time_point now) {
    for (auto& [n, reg] : registrations) {
      if (reg.announcements_left > 0 && reg.next_announcement <= now) {
        announce(reg, false);
        --reg.announcements_left;
        reg.next_announcement = now + 1s;
      }
    }
    if (next_expiry <= now) {
      std::vector<std::string> keys;
      next_expiry = Clock::time_point::max();
      for (const auto& [k, entries] : cache)
        for (const auto& [id, e] : entries) {
          if (e.expires <= now) keys.push_back(k);
          else next_expiry = std::min(next_expiry, e.expires);
        }
      for (const auto& k : keys) erase_where(k, [&](const CacheEntry& e) { return e.expires <= now; });
    }
    if (!changes.empty()) evaluate_browses();
    DnsMessage query;
    for (auto& b : browses) {
      if (now >= b.next_detail_query && !b.questions.empty()) {
        for (auto& q : b.questions)
          if (query.questions.size() < kMaxQuestions) query.questions.push_back(std::move(q));
        b.questions.clear();
        b.next_detail_query = now + 1s;
      }
      if (b.next_query > now) continue;
      query.questions.push_back({b.type, dns_type::kPtr, false});
      if (auto it = cache.find(key(b.type)); it != cache.end()) {
        for (const auto& [id, e] : it->second) {
          if (query.answers.size() >= kMaxKnownAnswers) break;
          // A known answer counts while more than half its TTL is left.
          if (e.record.type == dns_type::kPtr && (e.expires - now) * 2 > std::chrono::seconds(e.record.ttl))
            query.answers.push_back(e.record);
        }
      }
      b.next_query = now + b.query_gap;
      b.query_gap = std::min<Clock::duration>(b.query_gap * 2, kLongestQueryGap);
    }
    // Records at 80% of their life are asked for again, once.
    if (next_refresh <= now) {
      next_refresh = Clock::time_point::max();
      for (auto& [k, entries] : cache) {
        for (auto& [id, e] : entries) {
          if (e.refresh_asked) continue;
          auto due = e.received + std::chrono::seconds(e.record.ttl) * 4 / 5;
          if (due <= now && query.questions.size() < kMaxQuestions) {
            e.refresh_asked = true;
            query.questions.push_back({e.record.name, e.record.type, false});
          } else {
            next_refresh = std::min(next_refresh, std::max(due, now + 1s));
          }
        }
      }
    }
    if (!query.questions.empty()) send(query);
  }

  void deliver_held() {
    std::erase_if(browses, [](Browse& b) {
      while (!b.held.empty()) {
        if (b.sender.is_closed()) return true;
        if (!b.sender.try_send(b.held.front())) break;
        b.held.pop_front();
      }
      return b.sender.is_closed();
    });
  }

  void handle(const MdnsPacket& packet) {
    auto message = read_dns_message(packet.bytes);
    if (!message) return;  // a malformed packet is dropped whole
    if (message->response) {
      cache_records(*message);
    } else {
      answer(*message);
    }
  }

  // Every change of the cache is noted here, and the browses look only at what changed.
  struct Change {
    std::string name;  // lower case
    std::uint16_t type;
    std::string target;  // PTR only
    bool added;
  };
  std::vector<Change> changes;

  void note(const DnsRecord& r, bool added) { changes.push_back({key(r.name), r.type, r.target, added}); }

  void erase_where(const std::string& name_key, const std::function<bool(const CacheEntry&)>& match) {
    auto it = cache.find(name_key);
    if (it == cache.end()) return;
    std::erase_if(it->second, [&](const auto& item) {
      const CacheEntry& e = item.second;
      if (!match(e)) return false;
      note(e.record, false);
      --cached;
      return true;
    });
    if (it->second.empty()) cache.erase(it);
  }

  // Makes room by dropping the eighth of the records heard longest ago, so a flood pushes out
  // older flood records, never those of the packet being read, and each insert stays cheap.
  void evict_oldest() {
    std::vector<Clock::time_point> heard;
    heard.reserve(cached);
    for (const auto& [k, entries] : cache)
      for (const auto& [id, e] : entries) heard.push_back(e.received);
    if (heard.empty()) return;
    auto nth = heard.begin() + static_cast<std::ptrdiff_t>(heard.size() / 8);
    std::nth_element(heard.begin(), nth, heard.end());
    const auto before = *nth;
    std::vector<std::string> keys;
    for (const auto& [k, entries] : cache) keys.push_back(k);
    for (const auto& k : keys) erase_where(k, [&](const CacheEntry& e) { return e.received <= before; });
  }

  static bool in_message(const DnsMessage& m, const DnsRecord& r) {
    const auto same = [&](const DnsRecord& x) { return same_record(x, r); };
    return std::ranges::any_of(m.answers, same) || std::ranges::any_of(m.additionals, same);
  }

  void cache_records(const DnsMessage& m) {
    auto now = Clock::now();
    for (const auto* section : {&m.answers, &m.additionals}) {
      for (const auto& r : *section) {
        if (r.type != dns_type::kPtr && r.type != dns_type::kSrv && r.type != dns_type::kTxt &&
            r.type != dns_type::kA && r.type != dns_type::kAaaa)
          continue;
        const std::string k = key(r.name);
        const std::string id = identity(r);
        if (r.ttl == 0) {  // a goodbye
          if (auto it = cache.find(k); it != cache.end() && it->second.contains(id)) {
            note(it->second.at(id).record, false);
            it->second.erase(id);
            --cached;
            if (it->second.empty()) cache.erase(it);
          }
          continue;
        }
        if (r.cache_flush) {
          // The sender's set of this name and type replaces what came more than a second ago.
          erase_where(k, [&](const CacheEntry& e) {
            return e.record.type == r.type && now - e.received > 1s && !same_record(e.record, r);
          });
          // What came within the second and is not in this packet goes a second from now unless
          // it comes again: a stalled read takes an answer and the announcement that replaced it
          // back to back, and the announcement's repeat a second later would keep the old record
          // otherwise, till its TTL or the next query.
          if (auto it = cache.find(k); it != cache.end()) {
            for (auto& [id, e] : it->second) {
              if (e.record.type != r.type || same_record(e.record, r) || in_message(m, e.record)) continue;
              e.expires = std::min(e.expires, now + 1s);
              next_expiry = std::min(next_expiry, e.expires);
            }
          }
        }
        auto expires = now + std::chrono::seconds(std::min<std::uint32_t>(r.ttl, 86400 * 7));
        if (auto it = cache.find(k); it != cache.end()) {
          if (auto found = it->second.find(id); found != it->second.end()) {
            CacheEntry* e = &found->second;
            e->record.ttl = r.ttl;
            e->received = now;
            e->expires = expires;
            e->refresh_asked = false;
            next_expiry = std::min(next_expiry, expires);
            next_refresh = std::min(next_refresh, now + std::chrono::seconds(r.ttl) * 4 / 5);
            continue;
          }
        }
        if (cached >= kMaxCachedRecords) evict_oldest();
        cache[k].emplace(id, CacheEntry{r, now, expires, false, ++arrivals});
        next_expiry = std::min(next_expiry, expires);
        next_refresh = std::min(next_refresh, now + std::chrono::seconds(r.ttl) * 4 / 5);
        ++cached;
        note(r, true);
      }
    }
    evaluate_browses();
  }

  bool known(const DnsMessage& m, const DnsRecord& r) const {
    return std::any_of(m.answers.begin(), m.answers.end(), [&](const DnsRecord& k) {
      return same_record(k, r) && static_cast<std::uint64_t>(k.ttl) * 2 >= r.ttl;
    });
  }

  void answer(const DnsMessage& q) {
    DnsMessage reply;
    reply.response = true;
    auto add = [&](std::vector<DnsRecord>& to, const DnsRecord& r) {
      auto dup = [&](const DnsRecord& x) { return same_record(x, r); };
      if (std::any_of(reply.answers.begin(), reply.answers.end(), dup)) return;
      if (std::any_of(reply.additionals.begin(), reply.additionals.end(), dup)) return;
      to.push_back(r);
    };
    for (const auto& question : q.questions) {
      bool any = question.type == dns_type::kAny;
      for (const auto& [n, reg] : registrations) {
        for (const auto& r : reg.records) {
          if (!same_dns_name(r.name, question.name) || !(any || r.type == question.type)) continue;
          if (known(q, r)) continue;
          add(reply.answers, r);
          // What a browser needs next comes along: the SRV, TXT and addresses of a service.
          for (const auto& extra : reg.records)
            if (extra.type != dns_type::kPtr && !same_record(extra, r)) add(reply.additionals, extra);
        }
      }
    }
    if (reply.answers.empty()) return;
    std::erase_if(reply.additionals, [&](const DnsRecord& r) { return known(q, r); });
    send(reply);
  }

  // The newest record of `name` and `type`: a changed record that came within a second of the
  // one it replaces is kept beside it (the cache-flush spares what came in the last second), and
  // the service is what its sender announced last.
  const CacheEntry* find(const std::string& name, std::uint16_t type) const {
    auto it = cache.find(key(name));
    if (it == cache.end()) return nullptr;
    const CacheEntry* newest = nullptr;
    for (const auto& [id, e] : it->second)
      if (e.record.type == type && (!newest || std::pair(e.received, e.seq) > std::pair(newest->received, newest->seq)))
        newest = &e;
    return newest;
  }

  void ask(Browse& b, const std::string& name, std::uint16_t type) {
    if (b.questions.size() < kMaxQuestions) b.questions.push_back({name, type, false});
  }

  // Brings one instance's report up to date.
  void resolve(Browse& b, const std::string& full) {
    const CacheEntry* srv = find(full, dns_type::kSrv);
    const CacheEntry* txt = find(full, dns_type::kTxt);
    if (!srv) ask(b, full, dns_type::kSrv);
    if (!txt) ask(b, full, dns_type::kTxt);
    if (!srv) return;
    ResolvedService s;
    s.full_name = full;
    s.host_name = srv->record.target;
    s.port = srv->record.port;
    b.hosts[key(s.host_name)].insert(key(full));
    if (txt) s.properties = parse_txt(txt->record.txt);
    if (auto it = cache.find(key(s.host_name)); it != cache.end()) {
      // Every IPv4 address first, then IPv6, each in the order they arrived.
      std::vector<const CacheEntry*> addresses;
      for (const auto& [id, a] : it->second)
        if (a.record.type == dns_type::kA || a.record.type == dns_type::kAaaa) addresses.push_back(&a);
      std::sort(addresses.begin(), addresses.end(), [](const CacheEntry* x, const CacheEntry* y) {
        return std::pair(x->record.type, x->seq) < std::pair(y->record.type, y->seq);
      });
      for (const auto* a : addresses) s.addresses.push_back(address_text(a->record));
    }
    if (s.addresses.empty()) {
      ask(b, s.host_name, dns_type::kA);
      ask(b, s.host_name, dns_type::kAaaa);
      return;
    }
    auto it = b.resolved.find(key(full));
    if (it != b.resolved.end() && it->second == s) return;
    b.resolved[key(full)] = s;
    b.held.push_back({MdnsEvent::Kind::ServiceResolved, full, s});
  }

  void found(Browse& b, const std::string& full) {
    if (!b.seen.emplace(key(full), full).second) return;
    b.held.push_back({MdnsEvent::Kind::ServiceFound, full, {}});
    resolve(b, full);
  }

  void evaluate_browses() {
    std::vector<Change> todo;
    todo.swap(changes);
    for (auto& b : browses) {
      const std::string type_key = key(b.type);
      std::set<std::string> touched;
      for (const auto& c : todo) {
        if (c.type == dns_type::kPtr && c.name == type_key) {
          if (c.added) {
            found(b, c.target);
          } else if (auto it = b.seen.find(key(c.target)); it != b.seen.end()) {
            // The cache holds one PTR per target, so this was the last.
            b.held.push_back({MdnsEvent::Kind::ServiceRemoved, it->second, {}});
            b.resolved.erase(it->first);
            b.seen.erase(it);
          }
          continue;
        }
        if (b.seen.contains(c.name)) touched.insert(c.name);
        if (auto h = b.hosts.find(c.name); h != b.hosts.end())
          touched.insert(h->second.begin(), h->second.end());
      }
      for (const auto& t : touched)
        if (auto it = b.seen.find(t); it != b.seen.end()) resolve(b, it->second);
      while (b.held.size() > kMaxHeldEvents) b.held.pop_front();
    }
    deliver_held();
  }

  // Starts a browse: what the cache knows already is reported at once.
  void start(Browse& b) {
    if (auto it = cache.find(key(b.type)); it != cache.end()) {
      std::vector<std::string> fulls;
      for (const auto& [id, e] : it->second)
        if (e.record.type == dns_type::kPtr) fulls.push_back(e.record.target);
      for (const auto& f : fulls) found(b, f);
    }
  }
};

DnsSdResponder::DnsSdResponder(std::unique_ptr<MdnsLink> link)
    : impl_(std::make_unique<Impl>(std::move(link))), thread_([impl = impl_.get()] { impl->run(); }) {}

DnsSdResponder::~DnsSdResponder() {
  (void)shutdown();
  if (thread_.joinable()) thread_.join();
}

std::expected<void, std::string> DnsSdResponder::register_service(ServiceRecord record) {
  if (auto ok = check_service_record(record); !ok) return ok;
  if (!impl_->post(Register{std::move(record)})) return std::unexpected("the responder is shut down");
  return {};
}

std::expected<std::future<void>, std::string> DnsSdResponder::unregister(std::string full_name) {
  std::promise<void> done;
  auto future = done.get_future();
  if (!impl_->post(Unregister{std::move(full_name), std::move(done)}))
    return std::unexpected("the responder is shut down");
  return future;
}

std::expected<std::unique_ptr<runtime::BoundedReceiver<MdnsEvent>>, std::string> DnsSdResponder::browse(
    std::string service_type) {
  if (!valid_dns_name(service_type)) return std::unexpected("service type is not a DNS name");
  auto [sender, receiver] = runtime::make_bounded_channel<MdnsEvent>(kBrowseEventCapacity);
  if (!impl_->post(StartBrowse{std::move(service_type), std::move(sender)}))
    return std::unexpected("the responder is shut down");
  return std::make_unique<runtime::BoundedReceiver<MdnsEvent>>(std::move(receiver));
}

std::expected<void, std::string> DnsSdResponder::shutdown() {
  std::promise<void> done;
  auto future = done.get_future();
  if (!impl_->post(Stop{std::move(done)})) return std::unexpected("the responder is shut down");
  future.wait();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  return {};
}

}  // namespace qm::sync_lan::discovery
