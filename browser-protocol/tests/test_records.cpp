/*
 * Table tests that pin the exact detail texts of the record readers for the connection, the lease,
 * the two enumerations and the start request, in both object and array form. Each case parses a
 * JSON text, runs one reader and compares outcome's answer with the expected string. The start
 * request tests patch a minimal valid request, so that each case changes only the keys it names.
 */
#include <gtest/gtest.h>

#include "browser-protocol/records.hpp"

namespace {

using browser_protocol::Json;

// A reader's answer as text: "ok" or the detail.
template <class Read>
std::string outcome(const Read& read) {
  // Any successful read answers "ok" whatever it holds; the tests that need the read values check
  // them themselves.
  return read ? "ok" : read.error();
}

// One JSON text and its expected outcome, used by the connection, lease and enumeration tables.
struct Case {
  const char* json;
  const char* expected;  // "ok" or the exact detail
};

TEST(ConnectionConfig, ReadingTable) {
  // A direct connection ignores its other keys, and port 0 with proxy_type "ftp" passes, since
  // proxy_type is only read as a string here. In {"mode":"proxy","username":5,"host":7} both
  // values are malformed, and host is reported because it sorts first. In the array form, elements
  // after "direct" are ignored, while a proxy needs exactly seven after the mode.
  const Case cases[] = {
      {R"({"mode":"direct","host":5})", "ok"},
      {R"({"host":"h","mode":"proxy","port":8080,"profile_id":"p","proxy_type":"socks5","revision":3})", "ok"},
      {R"({"mode":"proxy"})", "missing field `profile_id`"},
      {R"({"mode":"Proxy"})", "unknown variant `Proxy`, expected `direct` or `proxy`"},
      {R"({"mode":1})", "invalid type: integer `1`, expected variant identifier"},
      {R"({})", "missing field `mode`"},
      {R"({"port":"x"})", "missing field `mode`"},
      {R"({"mode":"proxy","profile_id":"p","revision":3,"proxy_type":"http","host":"h","port":70000})",
       "invalid value: integer `70000`, expected u16"},
      {R"({"mode":"proxy","profile_id":"p","revision":3,"proxy_type":"http","host":"h","port":8080.5})",
       "invalid type: floating point `8080.5`, expected u16"},
      {R"({"mode":"proxy","profile_id":"p","revision":3,"proxy_type":"http","host":"h","port":"80"})",
       "invalid type: string \"80\", expected u16"},
      {R"({"mode":"proxy","profile_id":"p","revision":3,"proxy_type":"ftp","host":"h","port":0})", "ok"},
      {R"({"mode":"proxy","profile_id":"p","revision":-3,"proxy_type":"http","host":"h","port":1})",
       "invalid value: integer `-3`, expected u64"},
      // The first malformed value in key order wins over an absent key.
      {R"({"mode":"proxy","username":5,"host":7})", "invalid type: integer `7`, expected a string"},
      {R"({"mode":"proxy","username":5})", "invalid type: integer `5`, expected a string"},
      {R"(["direct"])", "ok"},
      {R"(["direct",1,2])", "ok"},
      {R"(["proxy","p",3,"http","h",8080,null,null])", "ok"},
      {R"(["proxy","p",3,"http","h",8080])",
       "invalid length 5, expected struct variant ConnectionConfig::Proxy with 7 elements"},
      {R"(["proxy","p",3,"http","h",8080,null,null,1])", "invalid length 8, expected 7 elements in sequence"},
      {R"([])", "missing field `mode`"},
      {R"("direct")", "invalid type: string \"direct\", expected internally tagged enum ConnectionConfig"},
      {R"(null)", "invalid type: null, expected internally tagged enum ConnectionConfig"},
  };
  // The JSON text is printed with any failure to show which row failed.
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(browser_protocol::read_connection(Json::parse(c.json))), c.expected) << c.json;
  }
}

TEST(ConnectionConfig, ProxyFieldsAreKept) {
  // The largest u64 and u16 values are kept whole; a string fills username, and null leaves
  // password empty.
  auto read = browser_protocol::read_connection(
      Json::parse(R"(["proxy","p",18446744073709551615,"socks5","h",65535,"u",null])"));
  ASSERT_TRUE(read);
  const auto& proxy = std::get<browser_protocol::ProxyConnection>(*read);
  EXPECT_EQ(proxy.revision, 18446744073709551615ull);
  EXPECT_EQ(proxy.port, 65535);
  EXPECT_EQ(proxy.username, "u");
  EXPECT_EQ(proxy.password, std::nullopt);
}

TEST(LeaseBinding, ReadingTable) {
  // 2^64 does not fit a u64, so the parser keeps it as a floating point number and the type error
  // names it so. "leaseid" does not match "leaseId" and is skipped. With sessionId and
  // fencingToken both absent, sessionId is reported, as the first in declaration order.
  const Case cases[] = {
      {R"({"leaseId":"l","sessionId":"s","deviceId":"d","fencingToken":18446744073709551615})", "ok"},
      {R"({"leaseId":"l","sessionId":"s","deviceId":"d","fencingToken":0})", "ok"},
      {R"({"leaseId":"l","sessionId":"s","deviceId":"d","fencingToken":-1})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"leaseId":"l","sessionId":"s","deviceId":"d","fencingToken":18446744073709551616})",
       "invalid type: floating point `18446744073709551616.0`, expected u64"},
      {R"({})", "missing field `leaseId`"},
      {R"({"leaseId":"l","deviceId":"d"})", "missing field `sessionId`"},
      {R"({"leaseid":"l","sessionId":"s","deviceId":"d","fencingToken":1})", "missing field `leaseId`"},
      {R"(["l","s","d",7])", "ok"},
      {R"(["l","s","d"])", "invalid length 3, expected struct LeaseBinding with 4 elements"},
      {R"(["l","s","d",7,8])", "invalid length 5, expected fewer elements in array"},
      {R"(["l",1])", "invalid type: integer `1`, expected a string"},
      {R"(true)", "invalid type: boolean `true`, expected struct LeaseBinding"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(browser_protocol::read_lease(Json::parse(c.json))), c.expected) << c.json;
  }
}

TEST(Enumerations, ReadingTable) {
  // Both forms pass: a bare name, or a map whose single key is the name and whose value is null;
  // names are case-sensitive.
  const Case modes[] = {
      {R"("persistent")", "ok"},
      {R"("Ephemeral")", "unknown variant `Ephemeral`, expected `persistent` or `ephemeral`"},
      {R"({"ephemeral":null})", "ok"},
      {R"({"ephemeral":1})", "invalid type: integer `1`, expected unit"},
      {R"({"other":null})", "unknown variant `other`, expected `persistent` or `ephemeral`"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"a":null,"b":null})", "invalid value: map, expected map with a single key"},
      {R"(3)", "invalid type: integer `3`, expected string or map"},
  };
  for (const auto& c : modes) {
    EXPECT_EQ(outcome(browser_protocol::read_user_data_mode(Json::parse(c.json))), c.expected) << c.json;
  }
  // EnvironmentOs is read the same way, with its own names.
  EXPECT_EQ(outcome(browser_protocol::read_environment_os(Json::parse(R"("linux")"))),
            "unknown variant `linux`, expected `macos` or `windows`");
  auto os = browser_protocol::read_environment_os(Json::parse(R"("windows")"));
  ASSERT_TRUE(os);
  // to_string gives back the text the value was read from.
  EXPECT_EQ(browser_protocol::to_string(*os), "windows");
}

// The ten required keys, with values that fit.
Json minimal_request() {
  // The nested values use the object form: a direct connection and a lease with all four keys.
  return Json::parse(R"({
    "accountId": "a", "platform": "p", "environmentOs": "macos", "fingerprintConfig": {"x": 1},
    "fingerprintDigest": "d", "userDataPath": "/u", "cachePath": "/c", "downloadPath": "/dl",
    "connection": {"mode": "direct"},
    "lease": {"leaseId": "l", "sessionId": "s", "deviceId": "d", "fencingToken": 1}})");
}

// Each optional key left out of minimal_request takes the default declared in StartAccountRequest.
TEST(StartAccountRequest, DefaultsOfTheOptionalKeys) {
  auto read = browser_protocol::read_start_request(minimal_request());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->user_data_mode, browser_protocol::UserDataMode::persistent);
  EXPECT_FALSE(read->fingerprint_seed);
  EXPECT_FALSE(read->automation_bootstrap_url || read->authorization_url || read->startup_url);
  EXPECT_TRUE(read->extension_paths.empty());
  EXPECT_FALSE(read->headless);
  // fingerprintConfig is kept as the JSON value it was given.
  EXPECT_EQ(read->fingerprint_config, Json::parse(R"({"x":1})"));
}

TEST(StartAccountRequest, ObjectFormTable) {
  struct Patch {
    const char* patch;  // keys set on the minimal request
    const char* expected;
  };
  // A null fingerprintConfig passes because any value is taken, and the optional URLs accept null.
  // A null extensionPaths or headless is refused: such a key may be absent, but it may not be
  // null. With two bad values the first in key order is reported, accountId before cachePath and
  // cachePath before the nested lease error. Unknown keys, the misspelled AccountId among them,
  // are skipped.
  const Patch cases[] = {
      {R"({"fingerprintConfig":null})", "ok"},
      {R"({"extensionPaths":null})", "invalid type: null, expected a sequence"},
      {R"({"extensionPaths":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"headless":null})", "invalid type: null, expected a boolean"},
      {R"({"automationBootstrapUrl":null})", "ok"},
      {R"({"userDataMode":"Ephemeral"})", "unknown variant `Ephemeral`, expected `persistent` or `ephemeral`"},
      {R"({"userDataMode":{"ephemeral":null}})", "ok"},
      {R"({"accountId":5,"cachePath":7})", "invalid type: integer `5`, expected a string"},
      {R"({"cachePath":7,"lease":{}})", "invalid type: integer `7`, expected a string"},
      {R"({"lease":{}})", "missing field `leaseId`"},
      {R"({"connection":{"mode":"Proxy"}})", "unknown variant `Proxy`, expected `direct` or `proxy`"},
      {R"({"extra":{"anything":true},"AccountId":"x"})", "ok"},
  };
  for (const auto& c : cases) {
    Json request = minimal_request();
    const Json patch = Json::parse(c.patch);
    // Sets or replaces each patched key on a fresh copy of the minimal request.
    for (const auto& [key, value] : patch.items()) request[key] = value;
    EXPECT_EQ(outcome(browser_protocol::read_start_request(request)), c.expected) << c.patch;
  }

  Json missing = minimal_request();
  missing.erase("fingerprintConfig");
  // fingerprintConfig may be null but not absent.
  EXPECT_EQ(outcome(browser_protocol::read_start_request(missing)), "missing field `fingerprintConfig`");
  Json renamed = minimal_request();
  renamed.erase("accountId");
  renamed["AccountId"] = "a";
  // Keys match exactly, so AccountId does not stand in for accountId.
  EXPECT_EQ(outcome(browser_protocol::read_start_request(renamed)), "missing field `accountId`");
  // With every key absent, accountId is reported as the first required entry in declaration order;
  // the two optional entries before it are passed over.
  EXPECT_EQ(outcome(browser_protocol::read_start_request(Json::object())), "missing field `accountId`");
  EXPECT_EQ(outcome(browser_protocol::read_start_request(Json(nullptr))),
            "invalid type: null, expected struct StartAccountRequest");
}

TEST(StartAccountRequest, ArrayFormLengths) {
  // Twelve elements, the fewest accepted, with positions in kRequestFields order. fingerprintSeed
  // and fingerprintConfig are null, and the connection and the lease are given in their array
  // forms.
  auto twelve = Json::parse(R"([null, "persistent", "a", "p", "windows", null, "d", "/u", "/c", "/dl",
                                 ["direct"], ["l", "s", "d", 18446744073709551615]])");
  auto read = browser_protocol::read_start_request(twelve);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->environment_os, browser_protocol::EnvironmentOs::windows);
  EXPECT_EQ(read->lease.fencing_token, 18446744073709551615ull);
  EXPECT_FALSE(read->headless);

  Json seventeen = twelve;
  // Fills the five optional tail positions: automationBootstrapUrl, authorizationUrl, startupUrl,
  // extensionPaths and headless.
  for (const char* tail : {R"("chrome-extension://x/bootstrap.html#n")", "null", "null", R"(["/e"])", "true"})
    seventeen.push_back(Json::parse(tail));
  read = browser_protocol::read_start_request(seventeen);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->headless);
  EXPECT_EQ(read->extension_paths, std::vector<std::string>{"/e"});

  Json eighteen = seventeen;
  // Adds one element past the table's seventeen.
  eighteen.push_back(1);
  EXPECT_EQ(outcome(browser_protocol::read_start_request(eighteen)),
            "invalid length 18, expected fewer elements in array");
  // Arrays shorter than two elements still report length 2.
  EXPECT_EQ(outcome(browser_protocol::read_start_request(Json::array())),
            "invalid length 2, expected struct StartAccountRequest with 17 elements");
  EXPECT_EQ(outcome(browser_protocol::read_start_request(Json::parse(R"([null])"))),
            "invalid length 2, expected struct StartAccountRequest with 17 elements");
  Json eleven = twelve;
  // Dropping the lease leaves eleven elements, one short of the required twelve.
  eleven.erase(eleven.size() - 1);
  EXPECT_EQ(outcome(browser_protocol::read_start_request(eleven)),
            "invalid length 11, expected struct StartAccountRequest with 17 elements");
  Json bad_element = twelve;
  // Position 2 is accountId, so the integer there fails as a string.
  bad_element[2] = 5;
  EXPECT_EQ(outcome(browser_protocol::read_start_request(bad_element)), "invalid type: integer `5`, expected a string");
}

}  // namespace
