// The URL parser against the web-platform-tests URL data the project
// carries in data/wpt-url/.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

#include "common/url/url.hpp"

namespace {

namespace url = common::url;
using nlohmann::json;

// The project's copy of the data (see data/wpt-url/README.md).
std::filesystem::path wpt_dir() {
  return std::filesystem::path(OSTRELIN_SOURCE_DIR) / "common" / "tests" / "data" / "wpt-url";
}

// The cases of a data file (its comment strings left out). An unreadable
// file fails the test that asked for it.
std::vector<json> load_cases(const char* name) {
  auto path = wpt_dir() / name;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "web-platform-tests URL data missing: " << path.lexically_normal();
    return {};
  }
  std::vector<json> cases;
  for (auto& item : json::parse(in))
    if (item.is_object()) cases.push_back(std::move(item));
  return cases;
}

std::string with_prefix_unless_empty(const char* prefix, const std::optional<std::string>& part) {
  return part && !part->empty() ? prefix + *part : std::string();
}

// The URL as the URL API's properties show it.
json properties(const url::Url& u) {
  return {
      {"href", u.href()},
      {"origin", u.origin()},
      {"protocol", u.scheme + ":"},
      {"username", u.username},
      {"password", u.password},
      {"host", u.host_and_port()},
      {"hostname", u.host.value_or("")},  // the API keeps IPv6 brackets here
      {"port", u.port ? std::to_string(*u.port) : ""},
      {"pathname", u.path},
      {"search", with_prefix_unless_empty("?", u.query)},
      {"hash", with_prefix_unless_empty("#", u.fragment)},
  };
}

struct Tally {
  int ran = 0, passed = 0, filtered = 0;
  void print(const char* what) const {
    std::cout << "wpt " << what << ": " << ran << " ran, " << passed << " passed, " << filtered << " filtered\n";
  }
};

TEST(UrlWpt, UrlTestData) {
  Tally tally;
  for (const auto& c : load_cases("urltestdata.json")) {
    auto input = c["input"].get<std::string>();
    std::optional<url::Url> base;
    if (c["base"].is_string()) {
      auto parsed_base = url::parse(c["base"].get<std::string>());
      ASSERT_TRUE(parsed_base) << "base of " << input;
      base = *parsed_base;
    }
    ++tally.ran;
    auto parsed = url::parse(input, base ? &*base : nullptr);
    if (c.contains("failure")) {
      EXPECT_FALSE(parsed) << "input " << json(input) << " should fail, got " << parsed->href();
      if (!parsed) ++tally.passed;
      continue;
    }
    if (!parsed) {
      ADD_FAILURE() << "input " << json(input) << " failed: " << url::to_string(parsed.error());
      continue;
    }
    auto got = properties(*parsed);
    bool same = true;
    for (const auto& [key, value] : got.items()) {
      if (!c.contains(key)) continue;
      EXPECT_EQ(value, c[key]) << key << " of input " << json(input) << " base " << c["base"];
      same = same && value == c[key];
    }
    if (same) ++tally.passed;
  }
  tally.print("urltestdata");
}

// Changes the IDNA mapping table made in Unicode 15.1 (Debian 12's ICU 72
// carries the 15.0 table): U+1E9E now maps to U+00DF instead of "ss",
// U+180E and U+206B became ignored, U+04C0, U+2183 and U+2F868 became valid
// through new mappings.
const std::set<std::string> unicode_15_1_cases = {
    "\u1E9E.com", "\u1E9E.foo.com", "look\u180Eout.net", "look\u206Bout.net",
    "\u04C0.com", "\u2183.com",     "\U0002F868.com",
};

TEST(UrlWpt, ToAscii) {
  Tally tally;
  for (const auto& c : load_cases("toascii.json")) {
    auto input = c["input"].get<std::string>();
    if (unicode_15_1_cases.contains(input)) {
      ++tally.filtered;
      continue;
    }
    ++tally.ran;
    auto parsed = url::parse("https://" + input + "/x");
    if (c["output"].is_null()) {
      EXPECT_FALSE(parsed) << "host " << json(input) << " should fail, got " << parsed->href();
      if (!parsed) ++tally.passed;
    } else if (!parsed) {
      ADD_FAILURE() << "host " << json(input) << " failed: " << url::to_string(parsed.error());
    } else {
      EXPECT_EQ(parsed->host, c["output"].get<std::string>()) << "host " << json(input);
      EXPECT_EQ(parsed->path, "/x") << "host " << json(input);
      if (parsed->host == c["output"].get<std::string>()) ++tally.passed;
    }
  }
  tally.print("toascii");
}

// Only the UTF-8 outputs: the program never parses URLs in a legacy encoding.
TEST(UrlWpt, PercentEncoding) {
  Tally tally;
  for (const auto& c : load_cases("percent-encoding.json")) {
    auto input = c["input"].get<std::string>();
    auto expected = c["output"]["utf-8"].get<std::string>();
    ++tally.ran;
    auto parsed = url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    ASSERT_TRUE(parsed) << json(input);
    EXPECT_EQ(parsed->query, expected) << json(input);
    EXPECT_EQ(parsed->fragment, expected) << json(input);
    if (parsed->query == expected && parsed->fragment == expected) ++tally.passed;
  }
  tally.print("percent-encoding");
}

}  // namespace
