#include "common/io/socket_owner.hpp"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "common/io/files.hpp"

namespace common::net {

namespace {

constexpr std::string_view kNotFound = "no socket of this machine holds the other end";
constexpr std::string_view kHalfOpen = "the other end is still in its handshake, which no user owns yet";
constexpr std::string_view kNoListener = "no listener of this machine takes connections to the other end";
constexpr std::string_view kNoHolder = "no socket of this machine holds the port";
constexpr std::string_view kClosedHolder = "a closed connection, which no user owns any more, holds the port";

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// One end of a connection: its address as four 32-bit words in network order
// (an IPv4 address as its IPv4-mapped IPv6 form) and its port.
struct End {
  std::array<std::uint32_t, 4> words{};
  std::uint16_t port = 0;
  bool v4 = false;  // an IPv4 address, held by a socket of the IPv4 family
};

std::optional<End> end_of(const sockaddr_storage& address) {
  End end;
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    end.words = {0, 0, htonl(0xFFFF), v4.sin_addr.s_addr};
    end.port = ntohs(v4.sin_port);
    end.v4 = true;
    return end;
  }
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    std::memcpy(end.words.data(), &v6.sin6_addr, sizeof end.words);
    end.port = ntohs(v6.sin6_port);
    return end;
  }
  return std::nullopt;
}

bool is_v4_mapped(const End& end) { return end.words[0] == 0 && end.words[1] == 0 && end.words[2] == htonl(0xFFFF); }

// This socket's end and the other one.
struct Ends {
  End here;
  End there;
};

std::expected<Ends, std::string> ends_of(int fd) {
  sockaddr_storage here{}, there{};
  socklen_t size = sizeof here;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&here), &size) != 0) return std::unexpected(system_text(errno));
  size = sizeof there;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&there), &size) != 0) return std::unexpected(system_text(errno));
  auto here_end = end_of(here);
  auto there_end = end_of(there);
  if (!here_end || !there_end) return std::unexpected(std::string("not an internet socket"));
  return Ends{*here_end, *there_end};
}

using Owner = std::expected<uid_t, std::string>;

// Whether a socket in `state` is one its process has closed for good: the
// kernel then keeps only a remnant, held by no file (inode 0), which it lists
// as owned by user 0. A remnant still sending its last bytes and its end
// (FIN_WAIT1, CLOSING, LAST_ACK) is one too. A connection that waits to be
// accepted has no file either, but is in none of these states.
bool gone(unsigned state, unsigned long inode) {
  if (state == TCP_TIME_WAIT || state == TCP_CLOSE) return true;
  const bool closing =
      state == TCP_FIN_WAIT1 || state == TCP_FIN_WAIT2 || state == TCP_CLOSING || state == TCP_LAST_ACK;
  return closing && inode == 0;
}

void put_address(const End& end, __be32 (&words)[4], __be16& port) {
  if (end.v4) {
    words[0] = end.words[3];
  } else {
    std::memcpy(words, end.words.data(), sizeof words);
  }
  port = htons(end.port);
}

// What the kernel's socket diagnostics say of one socket.
enum class Found { socket, none, unanswered };
struct Answer {
  Found found = Found::unanswered;
  unsigned state = 0;
  unsigned long inode = 0;
  uid_t owner = 0;
};

}  // namespace

// A channel to the kernel's socket diagnostics and the number of its last
// question, which the answer repeats: an answer left unread by a question
// that failed is passed over.
struct Diagnostics {
  files::Descriptor channel;
  std::uint32_t question = 0;
};

namespace {

files::Descriptor diagnostics_channel() {
  return files::Descriptor(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
}

// A question to the kernel's socket diagnostics about TCP sockets of `family`
// in one of `states`.
struct DiagnosticsQuestion {
  nlmsghdr header;
  inet_diag_req_v2 request;
};

DiagnosticsQuestion diagnostics_question(std::uint16_t flags, int family, std::uint32_t states) {
  DiagnosticsQuestion question{};
  question.header.nlmsg_len = sizeof question;
  question.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  question.header.nlmsg_flags = flags;
  question.request.sdiag_family = static_cast<std::uint8_t>(family);
  question.request.sdiag_protocol = IPPROTO_TCP;
  question.request.idiag_states = states;
  return question;
}

// One question to the kernel's socket diagnostics: the socket whose own end
// is `own` and whose other end is `other`. `none` when the kernel knows no
// such socket; `unanswered` when the diagnostics cannot be asked.
Answer ask_diagnostics(Diagnostics& diagnostics, const End& own, const End& other) {
  if (!diagnostics.channel) return {};
  const int channel = diagnostics.channel.get();
  // One socket, no listing.
  auto question = diagnostics_question(NLM_F_REQUEST, own.v4 ? AF_INET : AF_INET6, ~0U);
  question.header.nlmsg_seq = ++diagnostics.question;
  put_address(own, question.request.id.idiag_src, question.request.id.idiag_sport);
  put_address(other, question.request.id.idiag_dst, question.request.id.idiag_dport);
  question.request.id.idiag_cookie[0] = question.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  // A channel that failed is given up; the owner of the diagnostics opens
  // another one.
  const auto failed = [&diagnostics] {
    diagnostics.channel = files::Descriptor();
    return Answer{};
  };
  if (::sendto(channel, &question, sizeof question, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    return failed();
  }
  // The kernel answers before sendto returns; what waits without it is not
  // this question's answer.
  alignas(nlmsghdr) char answer[4096];
  const nlmsghdr* header = nullptr;
  for (;;) {
    ssize_t received;
    do {
      received = ::recv(channel, answer, sizeof answer, MSG_DONTWAIT);
    } while (received < 0 && errno == EINTR);
    header = reinterpret_cast<const nlmsghdr*>(answer);
    if (received < 0 || !NLMSG_OK(header, static_cast<std::size_t>(received))) return failed();
    if (header->nlmsg_seq == question.header.nlmsg_seq) break;
  }
  if (header->nlmsg_type == NLMSG_ERROR && header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
    const auto* error = reinterpret_cast<const nlmsgerr*>(NLMSG_DATA(header));
    return Answer{error->error == -ENOENT ? Found::none : Found::unanswered};
  }
  if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return {};
  const auto* found = reinterpret_cast<const inet_diag_msg*>(NLMSG_DATA(header));
  return Answer{Found::socket, found->idiag_state, found->idiag_inode, found->idiag_uid};
}

// The state bit of a socket bound to a port that neither listens nor is
// connected (TCP_BOUND_INACTIVE, Linux 6.8): with it, a listing of the socket
// diagnostics includes such sockets. Older kernels ignore the bit.
constexpr std::uint32_t kBoundInactive = 1U << 13;

// Every socket of `family` in one of `states` that the kernel's socket
// diagnostics list, each handed to `visit` until it answers true. False when
// the diagnostics cannot be asked.
bool list_sockets(int family, std::uint32_t states, const std::function<bool(const inet_diag_msg&)>& visit) {
  files::Descriptor channel = diagnostics_channel();
  if (!channel) return false;
  auto question = diagnostics_question(NLM_F_REQUEST | NLM_F_DUMP, family, states);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(channel.get(), &question, sizeof question, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    return false;
  }
  alignas(nlmsghdr) char answer[16384];
  for (;;) {
    ssize_t received;
    do {
      received = ::recv(channel.get(), answer, sizeof answer, 0);
    } while (received < 0 && errno == EINTR);
    if (received <= 0) return false;
    auto left = static_cast<unsigned>(received);
    for (const auto* header = reinterpret_cast<const nlmsghdr*>(answer); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
      if (header->nlmsg_type == NLMSG_DONE) return true;
      if (header->nlmsg_type == NLMSG_ERROR) return false;
      if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        continue;
      if (visit(*reinterpret_cast<const inet_diag_msg*>(NLMSG_DATA(header)))) return true;
    }
  }
}

// Whether the kernel can name the user of a socket in `state`: a connection
// still in its handshake is only a request of the listener's, which the
// kernel lists as user 0's.
bool attributable(unsigned state) { return state != TCP_SYN_RECV; }

Owner unattributable() { return std::unexpected(std::string(kHalfOpen)); }

// The owner of the socket at the other end, as the kernel's socket
// diagnostics know it; none when they cannot be asked, and only then are the
// tables worth reading. A peer that has closed is known at once, from one
// question: what is left of its socket is nobody's.
std::optional<Owner> from_diagnostics(Diagnostics& diagnostics, const Ends& ends) {
  const Answer peer = ask_diagnostics(diagnostics, ends.there, ends.here);
  switch (peer.found) {
    case Found::unanswered: return std::nullopt;
    case Found::none:
      // The kernel answers the same when it lacks the TCP diagnostics
      // altogether; it knows this end if it has them.
      if (ask_diagnostics(diagnostics, ends.here, ends.there).found != Found::socket) return std::nullopt;
      return Owner(std::unexpected(std::string(kNotFound)));
    case Found::socket: break;
  }
  // Without a connection between the two ends the kernel names a listener
  // at `there`, which is not the other end.
  if (peer.state == TCP_LISTEN || gone(peer.state, peer.inode)) return Owner(std::unexpected(std::string(kNotFound)));
  if (!attributable(peer.state)) return unattributable();
  return Owner(peer.owner);
}

// The owner of the listener that takes connections to `there`, as the
// kernel's socket diagnostics know it: asked for a socket with no other end,
// the kernel names the listener a new connection to `there` would reach.
// None when the diagnostics cannot be asked.
std::optional<Owner> listener_from_diagnostics(Diagnostics& diagnostics, const Ends& ends) {
  End nowhere;
  nowhere.v4 = ends.there.v4;
  const Answer listener = ask_diagnostics(diagnostics, ends.there, nowhere);
  switch (listener.found) {
    case Found::unanswered: return std::nullopt;
    case Found::none:
      if (ask_diagnostics(diagnostics, ends.here, ends.there).found != Found::socket) return std::nullopt;
      return Owner(std::unexpected(std::string(kNoListener)));
    case Found::socket: break;
  }
  if (listener.state != TCP_LISTEN) return Owner(std::unexpected(std::string(kNoListener)));
  return Owner(listener.owner);
}

// An end as a line of /proc/net/tcp (`six` false) or tcp6 writes it: each
// 32-bit word of the address in hexadecimal as this machine holds it, a
// colon, the port. None for an IPv6 end in the IPv4 table.
std::optional<std::string> table_text(const End& end, bool six) {
  if (!six) {
    if (!is_v4_mapped(end)) return std::nullopt;
    return fmt::format("{:08X}:{:04X}", end.words[3], end.port);
  }
  return fmt::format("{:08X}{:08X}{:08X}{:08X}:{:04X}", end.words[0], end.words[1], end.words[2], end.words[3],
                     end.port);
}

// One socket line of /proc/net/tcp or tcp6, its texts in the table's text.
struct TableLine {
  std::string_view own, other, uid;
  unsigned state = 0;
  unsigned long inode = 0;
};

// One of the tables, read once and gone through once: its lines by the port
// of their own end, so that each lookup reads only the lines of its port.
struct Table {
  std::string text;
  std::unordered_map<std::uint16_t, std::vector<std::string_view>> by_port;
};

}  // namespace

// /proc/net/tcp and tcp6, each read when it is first needed.
struct Tables {
  std::array<std::optional<Table>, 2> tables;
};

namespace {

constexpr const char* kTableNames[] = {"/proc/net/tcp", "/proc/net/tcp6"};

// The first `count` fields of `line`, which runs of spaces separate; none
// when it has fewer.
template <std::size_t count>
std::optional<std::array<std::string_view, count>> fields_of(std::string_view line) {
  std::array<std::string_view, count> fields;
  std::size_t at = 0;
  for (auto& field : fields) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t end = std::min(line.find(' ', at), line.size());
    field = line.substr(at, end - at);
    at = end;
  }
  return fields;
}

// The port of the own end of a socket line: the four hexadecimal digits
// after the second colon ("  12: 0100007F:1F90 ..."); none for the column
// names or a line that is not one.
std::optional<std::uint16_t> own_port(std::string_view line) {
  const auto slot_end = line.find(':');
  const auto port_at = slot_end == std::string_view::npos ? slot_end : line.find(':', slot_end + 1);
  if (port_at == std::string_view::npos || line.size() < port_at + 5) return std::nullopt;
  std::uint16_t port = 0;
  const char* digits = line.data() + port_at + 1;
  if (std::from_chars(digits, digits + 4, port, 16).ec != std::errc{}) return std::nullopt;
  return port;
}

// A socket line read field by field; none for a line that is not one.
std::optional<TableLine> table_line(std::string_view line) {
  // Slot, own end, other end, state, queues, timer, retransmits, uid, timeouts, inode.
  auto fields = fields_of<10>(line);
  if (!fields) return std::nullopt;
  [[maybe_unused]] const auto [slot, own, other, state, queues, timer, retransmits, uid, timeouts, inode] = *fields;
  TableLine socket{own, other, uid};
  if (std::from_chars(state.data(), state.data() + state.size(), socket.state, 16).ec != std::errc{} ||
      std::from_chars(inode.data(), inode.data() + inode.size(), socket.inode).ec != std::errc{}) {
    return std::nullopt;
  }
  return socket;
}

// Hands every socket line of the table (tcp6 when `six`) whose own end has
// port `port` to `visit` until it answers true.
std::expected<void, std::string> read_table(Tables& tables, bool six, std::uint16_t port,
                                            const std::function<bool(const TableLine&)>& visit) {
  const char* name = kTableNames[six ? 1 : 0];
  auto& held = tables.tables[six ? 1 : 0];
  if (!held) {
    auto text = files::read_file(name);
    if (!text) return std::unexpected(fmt::format("cannot read {}: {}", name, files::error_text(text.error())));
    held.emplace();  // parsed in place: the lines point into its text
    held->text = std::move(*text);
    const std::string_view all = held->text;
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t end = std::min(all.find('\n', at), all.size());
      const std::string_view line = all.substr(at, end - at);
      if (auto own = own_port(line)) held->by_port[*own].push_back(line);
      at = end + 1;
    }
  }
  const auto lines = held->by_port.find(port);
  if (lines == held->by_port.end()) return {};
  for (const auto line : lines->second) {
    auto socket = table_line(line);
    if (socket && visit(*socket)) break;
  }
  return {};
}

Owner owner_of(const TableLine& socket) {
  uid_t owner = 0;
  const std::string_view uid = socket.uid;
  auto [end, error] = std::from_chars(uid.data(), uid.data() + uid.size(), owner);
  if (error != std::errc{} || end != uid.data() + uid.size()) return std::unexpected("unreadable " + std::string(uid));
  return owner;
}

// The owner in one table of the socket whose local end is `there` and whose
// remote end is `here`, not listening; none when the table has no such line.
std::optional<Owner> from_table(Tables& tables, const Ends& ends, bool six) {
  auto local = table_text(ends.there, six);
  auto remote = table_text(ends.here, six);
  if (!local || !remote) return std::nullopt;
  std::optional<Owner> found;
  auto read = read_table(tables, six, ends.there.port, [&](const TableLine& socket) {
    if (socket.own != *local || socket.other != *remote || socket.state == TCP_LISTEN ||
        gone(socket.state, socket.inode)) {
      return false;
    }
    found = attributable(socket.state) ? owner_of(socket) : unattributable();
    return true;
  });
  if (!read) return Owner(std::unexpected(std::move(read).error()));
  return found;
}

Owner from_tables(Tables& tables, const Ends& ends) {
  for (const bool six : {false, true}) {
    if (auto owner = from_table(tables, ends, six)) return *owner;
  }
  return std::unexpected(std::string(kNotFound));
}

// The owner of the listener that takes connections to `there`, from the
// tables: one bound to that very address before one bound to every address
// of its family, an IPv4 one before an IPv6 one, as the kernel chooses.
Owner listener_from_tables(Tables& tables, const Ends& ends) {
  End any_v4;
  any_v4.words = {0, 0, htonl(0xFFFF), 0};
  End any_v6;
  any_v4.port = any_v6.port = ends.there.port;
  // By preference: the exact address in each table, then the wildcards.
  std::array<std::optional<Owner>, 4> found;
  const bool v4 = is_v4_mapped(ends.there);
  const std::array<std::optional<std::string>, 4> wanted = {table_text(ends.there, false), table_text(ends.there, true),
                                                            v4 ? table_text(any_v4, false) : std::nullopt,
                                                            table_text(any_v6, true)};
  for (const bool six : {false, true}) {
    auto read = read_table(tables, six, ends.there.port, [&](const TableLine& socket) {
      if (socket.state != TCP_LISTEN) return false;
      for (std::size_t rank = six ? 1 : 0; rank < wanted.size(); rank += 2) {
        if (wanted[rank] && socket.own == *wanted[rank] && !found[rank]) found[rank] = owner_of(socket);
      }
      return false;
    });
    if (!read) return std::unexpected(std::move(read).error());
  }
  for (auto& owner : found) {
    if (owner) return std::move(*owner);
  }
  return std::unexpected(std::string(kNoListener));
}

// A socket as the socket diagnostics list it.
struct Listed {
  End own;
  End other;
  unsigned state = 0;
  unsigned long inode = 0;
  uid_t owner = 0;
};

End listed_end(int family, const __be32 (&words)[4], __be16 port) {
  End end;
  if (family == AF_INET) {
    end.words = {0, 0, htonl(0xFFFF), words[0]};
    end.v4 = true;
  } else {
    std::memcpy(end.words.data(), words, sizeof end.words);
  }
  end.port = ntohs(port);
  return end;
}

bool same_end(const End& one, const End& other) { return one.words == other.words && one.port == other.port; }

// Every TCP socket the socket diagnostics list, in any state; none when they
// cannot be asked.
std::optional<std::vector<Listed>> every_socket() {
  std::vector<Listed> sockets;
  for (const int family : {AF_INET, AF_INET6}) {
    const bool listed = list_sockets(family, ~0U, [&](const inet_diag_msg& socket) {
      sockets.push_back({listed_end(family, socket.id.idiag_src, socket.id.idiag_sport),
                         listed_end(family, socket.id.idiag_dst, socket.id.idiag_dport), socket.idiag_state,
                         socket.idiag_inode, socket.idiag_uid});
      return false;
    });
    if (!listed) return std::nullopt;
  }
  return sockets;
}

// Where a socket whose own end is `own` stands among those that may hold a
// port of 127.0.0.1, by the kernel's preference: IPv4 loopback, IPv4 any,
// IPv6 mapped loopback, IPv6 any; none for another address.
std::optional<std::size_t> holder_rank(const End& own) {
  End loopback;
  loopback.words = {0, 0, htonl(0xFFFF), htonl(INADDR_LOOPBACK)};
  End any_v4;
  any_v4.words = {0, 0, htonl(0xFFFF), 0};
  const End any_v6;
  const std::size_t first = own.v4 ? 0 : 2;
  if (own.words == loopback.words) return first;
  if (own.words == (own.v4 ? any_v4 : any_v6).words) return first + 1;
  return std::nullopt;
}

// Whether `socket`, someone's, takes connections to `end`: a listener on its
// address or on every address of its family.
bool listens_at(const Listed& socket, const End& end) {
  if (socket.state != TCP_LISTEN || socket.own.port != end.port) return false;
  const auto rank = holder_rank(socket.own);
  return socket.own.words == end.words || rank == std::size_t{1} || rank == std::size_t{3};
}

// The owner of the socket at the other end of the closed connection
// `remnant`, when that end is still someone's socket on this machine: the
// connection it had, else the listener that took it.
std::optional<uid_t> other_end_owner(const std::vector<Listed>& sockets, const Listed& remnant) {
  std::optional<uid_t> listener;
  for (const auto& socket : sockets) {
    if (gone(socket.state, socket.inode) || !attributable(socket.state)) continue;
    if (same_end(socket.own, remnant.other) && same_end(socket.other, remnant.own)) return socket.owner;
    if (!listener && listens_at(socket, remnant.other)) listener = socket.owner;
  }
  return listener;
}

// Who holds `port` of 127.0.0.1, as the socket diagnostics list the sockets:
// one bound to that very address before one bound to every address, an IPv4
// one before an IPv6 one, a socket someone holds (listening, bound, or
// connected from that port) before what is left of a closed connection.
// None when the diagnostics cannot be asked.
std::optional<std::expected<PortHolder, std::string>> port_holder_from_diagnostics(std::uint16_t port) {
  auto sockets = every_socket();
  if (!sockets) return std::nullopt;
  std::array<std::optional<uid_t>, 4> held;
  std::array<const Listed*, 4> closed{};
  for (const auto& socket : *sockets) {
    const auto rank = socket.own.port == port ? holder_rank(socket.own) : std::nullopt;
    if (!rank) continue;
    // A socket a file holds is someone's, whatever its state (one only
    // bound to the port is listed as closed); one without is what is left of
    // a closed connection, or a connection not accepted yet.
    if (socket.inode != 0) {
      if (attributable(socket.state) && !held[*rank]) held[*rank] = socket.owner;
    } else if (gone(socket.state, socket.inode) && !closed[*rank]) {
      closed[*rank] = &socket;
    }
  }
  for (const auto& owner : held) {
    if (owner) return PortHolder{*owner, PortHolder::Kind::socket};
  }
  for (const auto* remnant : closed) {
    if (!remnant) continue;
    if (auto owner = other_end_owner(*sockets, *remnant))
      return PortHolder{*owner, PortHolder::Kind::closed_connection};
    return std::unexpected(std::string(kClosedHolder));
  }
  return std::unexpected(std::string(kNoHolder));
}

}  // namespace

std::expected<PortHolder, std::string> loopback_port_holder(std::uint16_t port) {
  if (auto holder = port_holder_from_diagnostics(port)) return *holder;
  // Read from the tables, the listeners only.
  Ends ends;
  ends.there.words = {0, 0, htonl(0xFFFF), htonl(INADDR_LOOPBACK)};
  ends.there.port = port;
  ends.there.v4 = true;
  Tables tables;
  auto owner = listener_from_tables(tables, ends);
  if (!owner) return std::unexpected(owner.error() == kNoListener ? std::string(kNoHolder) : std::move(owner).error());
  return PortHolder{*owner, PortHolder::Kind::socket};
}

std::expected<uid_t, std::string> peer_owner(int fd) { return PeerOwners().owner(fd); }

std::expected<uid_t, std::string> peer_owner_from_tables(int fd) {
  auto ends = ends_of(fd);
  if (!ends) return std::unexpected(std::move(ends).error());
  Tables tables;
  return from_tables(tables, *ends);
}

std::expected<uid_t, std::string> listener_owner(int fd) {
  auto ends = ends_of(fd);
  if (!ends) return std::unexpected(std::move(ends).error());
  Diagnostics diagnostics{diagnostics_channel()};
  if (auto owner = listener_from_diagnostics(diagnostics, *ends)) return *owner;
  Tables tables;
  return listener_from_tables(tables, *ends);
}

std::expected<uid_t, std::string> listener_owner_from_tables(int fd) {
  auto ends = ends_of(fd);
  if (!ends) return std::unexpected(std::move(ends).error());
  Tables tables;
  return listener_from_tables(tables, *ends);
}

PeerOwners::PeerOwners(Source source) : source_(source), diagnostics_(std::make_unique<Diagnostics>()) {
  if (source == Source::diagnostics_first) diagnostics_->channel = diagnostics_channel();
}

PeerOwners::~PeerOwners() = default;
PeerOwners::PeerOwners(PeerOwners&&) noexcept = default;
PeerOwners& PeerOwners::operator=(PeerOwners&&) noexcept = default;

std::expected<uid_t, std::string> PeerOwners::owner(int fd) {
  auto ends = ends_of(fd);
  if (!ends) return std::unexpected(std::move(ends).error());
  if (auto owner = from_diagnostics(*diagnostics_, *ends)) return *owner;
  if (!tables_) tables_ = std::make_unique<Tables>();
  return from_tables(*tables_, *ends);
}

void PeerOwners::new_batch() {
  tables_.reset();
  // A channel that could not be opened (the descriptors ran out, say), or
  // that failed, is opened again: without it each lookup reads the tables.
  if (source_ == Source::diagnostics_first && !diagnostics_->channel) diagnostics_->channel = diagnostics_channel();
}

}  // namespace common::net
