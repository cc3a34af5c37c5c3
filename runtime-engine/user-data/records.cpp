/*
 * Turns a whole answer body into one of the user-data records. parse_body yields both a plain
 * nlohmann::json value and a strict tree that keeps every occurrence of a member. read_body hands
 * both to a reader through Members, which looks members up in the plain value but refuses any
 * listed key the strict tree shows more than once. Objects read through nested get the same
 * duplicate check. Every failure comes out as kDecodingFailed.
 */
#include "runtime-engine/user-data/records.hpp"

#include <nlohmann/json.hpp>

#include "common/expected.hpp"
#include "common/json/json_read.hpp"
#include "common/json/strict_json.hpp"

namespace runtime_engine::user_data {

namespace {

using Json = nlohmann::json;
using common::json::StrictValue;

// A parsed body: the plain value, and the tree with repeated members kept.
struct ParsedBody {
  StrictValue strict;
  Json value;
};

std::optional<ParsedBody> parse_body(std::string_view body) {
  auto strict = common::json::parse_strict(body);
  // A body that fails strict parsing, or whose top level is not an object, gives none, and
  // read_body turns that into kDecodingFailed.
  if (!strict || !strict->json.is_object()) return std::nullopt;
  Json plain = strict->plain();
  return ParsedBody{std::move(*strict), std::move(plain)};
}

// Reads the listed members of one object of a body: `object` is its plain
// value, `strict` the same object as written, where a member given twice
// shows (none when the value is not an object).
class Members {
 public:
  Members(const StrictValue* strict, const Json& object) : strict_(strict), object_(object) {}

  // The member's value; none when absent (or null, with `null_is_none`).
  std::expected<const Json*, std::string> find(const char* key, bool null_is_none) const {
    // The duplicate check comes first because the plain value keeps only one of the repeated
    // members. Without a strict tree (strict_ null), no duplicate can be seen.
    if (!object_.is_object() || given_twice(key)) return fail();
    auto it = object_.find(key);
    if (it == object_.end() || (null_is_none && it->is_null())) return nullptr;
    return &*it;
  }
  std::expected<const Json*, std::string> require(const char* key) const {
    auto found = find(key, false);
    // A JSON null still counts as present, since find is asked with null_is_none false, and text
    // then refuses it as not a string.
    if (found && *found == nullptr) return fail();
    return found;
  }
  std::expected<std::string, std::string> text(const char* key) const {
    auto found = require(key);
    if (!found || !(*found)->is_string()) return fail();
    return (*found)->get<std::string>();
  }
  std::expected<std::optional<std::uint64_t>, std::string> optional_u64(const char* key) const {
    auto found = find(key, true);
    if (!found) return std::unexpected(found.error());
    // Absent and null both give an empty optional. Any other value must pass read_u64, or the
    // whole record fails.
    if (*found == nullptr) return std::nullopt;
    auto number = common::json::read_u64(**found);
    if (!number) return fail();
    return *number;
  }
  std::expected<std::uint64_t, std::string> u64(const char* key) const {
    auto found = require(key);
    if (!found) return std::unexpected(found.error());
    auto number = common::json::read_u64(**found);
    if (!number) return fail();
    return *number;
  }
  // The members of `object`, the value of this object's member `key`.
  Members nested(const Json& object, const char* key) const {
    // When this object has no strict tree, or `key` is not in it, the nested Members gets none and
    // cannot detect duplicates inside the member.
    const StrictValue* member = nullptr;
    if (strict_) {
      for (const auto& [name, value] : strict_->members) {
        if (name == key) member = &value;  // the last occurrence, as in the plain value
      }
    }
    return {member, object};
  }

  static std::unexpected<std::string> fail() { return std::unexpected(std::string(kDecodingFailed)); }

 private:
  bool given_twice(std::string_view key) const {
    if (!strict_) return false;
    int seen = 0;
    for (const auto& [name, value] : strict_->members) seen += name == key;
    return seen > 1;
  }

  const StrictValue* strict_;
  const Json& object_;
};

// Used both for read_transfer and for an upload grant's transfer member. A single non-string
// header value fails the whole transfer. Headers come in nlohmann::json's iteration order, which
// for this type is sorted by name.
std::expected<Transfer, std::string> transfer_from(const Members& members) {
  Transfer transfer;
  OSTRELIN_TRY(transfer.url, members.text("url"));
  OSTRELIN_TRY(transfer.method, members.text("method"));
  OSTRELIN_TRY(const Json* headers, members.require("headers"));
  if (!headers->is_object()) return Members::fail();
  for (const auto& [name, value] : headers->items()) {
    if (!value.is_string()) return Members::fail();
    transfer.headers.emplace_back(name, value.get<std::string>());
  }
  return transfer;
}

// The record type is deduced from what `read` returns, so one failure path serves every record.
// The Members passed to `read` point into `parsed`, which lives only until this call returns.
template <class Read>
auto read_body(std::string_view body, Read read) -> decltype(read(std::declval<const Members&>())) {
  auto parsed = parse_body(body);
  if (!parsed) return Members::fail();
  return read(Members(&parsed->strict, parsed->value));
}

}  // namespace

std::expected<CurrentData, std::string> read_current_data(std::string_view body) {
  return read_body(body, [](const Members& members) -> std::expected<CurrentData, std::string> {
    CurrentData current;
    OSTRELIN_TRY(current.revision, members.u64("revision"));
    OSTRELIN_TRY(const Json* archive, members.find("archive", true));
    if (archive) {
      const auto nested = members.nested(*archive, "archive");
      // Only the duplicate check is wanted from these lookups: a missing key passes here and is
      // left to read_archive_metadata on the plain value.
      for (const char* key : {"format", "digest", "size"}) {
        if (auto checked = nested.find(key, false); !checked) return std::unexpected(checked.error());
      }
      auto metadata = userdata_manifest::read_archive_metadata(*archive);
      if (!metadata) return Members::fail();
      current.archive = std::move(*metadata);
    }
    return current;
  });
}

std::expected<Transfer, std::string> read_transfer(std::string_view body) { return read_body(body, transfer_from); }

std::expected<UploadGrant, std::string> read_upload_grant(std::string_view body) {
  return read_body(body, [](const Members& members) -> std::expected<UploadGrant, std::string> {
    UploadGrant grant;
    OSTRELIN_TRY(grant.upload_id, members.text("uploadId"));
    OSTRELIN_TRY(const Json* transfer, members.find("transfer", true));
    if (transfer) {
      // A present transfer must be complete; a fault in it fails the whole grant rather than
      // leaving transfer empty.
      OSTRELIN_TRY(auto read, transfer_from(members.nested(*transfer, "transfer")));
      grant.transfer = std::move(read);
    }
    OSTRELIN_TRY(grant.revision, members.optional_u64("revision"));
    return grant;
  });
}

std::expected<CommitResult, std::string> read_commit_result(std::string_view body) {
  return read_body(body, [](const Members& members) -> std::expected<CommitResult, std::string> {
    CommitResult result;
    OSTRELIN_TRY(result.revision, members.u64("revision"));
    return result;
  });
}

}  // namespace runtime_engine::user_data
