// The client through which profile data travels to and from the
// organisation's service: the four user-data endpoints of an account, called
// with the signed-in user's bearer token, and the direct transfer of an
// archive to or from the storage address the service hands out (never with
// the token). One client per command run; nothing is kept between runs.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "browser-protocol/records.hpp"
#include "common/async/runtime.hpp"
#include "common/http/http_client.hpp"
#include "runtime-engine/user-data/records.hpp"
#include "runtime-engine/user-data/restore_steps.hpp"

namespace runtime_engine::user_data {

template <class T>
using Sync = boost::asio::awaitable<std::expected<T, std::string>>;

class UserDataSync {
 public:
  // Checks the token (never empty) and the base address (an absolute http or
  // https URL; trailing "/" dropped) and builds the service and storage
  // clients, each with a 120-second limit per request.
  static std::expected<UserDataSync, std::string> create(common::Runtime& runtime, std::string_view api_base_url,
                                                         std::string auth_token);

  // base + "/accounts/" + account id + "/user-data/" + suffix; the id may hold
  // only hexadecimal digits and "-".
  std::expected<std::string, std::string> endpoint(std::string_view account_id, std::string_view suffix) const;

  // Passes a 2xx answer on; turns a failed exchange or any other status into
  // the user-facing message.
  static std::expected<common::http::Response, std::string> checked(common::http::Result outcome);

  // Moves an archive to or from storage as the transfer record says, after
  // checking its address, method and headers. `sink` receives a 2xx body.
  Sync<common::http::Response> transfer(std::string expected_method, Transfer transfer, std::optional<std::string> body,
                                        common::http::Sink sink = {});

  // Defined in commit.cpp.
  // Packs the profile and stores it as revision `base_revision + 1`;
  // answers that revision.
  Sync<std::uint64_t> commit(std::string account_id, std::filesystem::path profile, std::string browser_version,
                             std::uint64_t base_revision, browser_protocol::LeaseBinding lease);

  // Defined in lease_release.cpp.
  // Gives the account's lease back to the service (DELETE
  // base + "/accounts/{id}/leases/{leaseId}") with the lease's binding, the
  // account id and "reason" "stopped": what the program's own exit does
  // after a commit, as the front end's stop flow does.
  Sync<void> release_lease(std::string account_id, browser_protocol::LeaseBinding lease);

  // Defined in restore.cpp.
  // Replaces the local profile with the service's revision, which must be
  // `granted_revision`; `steps` hears each step of the replacement.
  Sync<void> restore(std::string account_id, std::filesystem::path profile, std::uint64_t granted_revision,
                     RestoreSteps steps = {});

 private:
  UserDataSync(common::Runtime& runtime, std::string base, std::string token, common::http::Settings service,
               common::http::Settings storage);

  // Sends a request to a service endpoint with the bearer token and checks
  // the answer.
  Sync<common::http::Response> call(common::http::Request request);

  common::Runtime* runtime_;
  std::string base_;
  std::string token_;
  common::http::Client service_;
  common::http::Client storage_;
};

}  // namespace runtime_engine::user_data
