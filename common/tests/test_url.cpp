// What callers read from a parsed URL beyond the web-platform-tests data:
// the failure reasons and their texts, the accessors, the hand-made encodings.
#include <gtest/gtest.h>

#include "common/url/url.hpp"

namespace {

namespace url = common::url;
using url::ParseError;

TEST(Url, FailureReasonsAndTheirTexts) {
  struct Case {
    const char* input;
    const char* base;
    ParseError error;
    const char* text;
  };
  const Case cases[] = {
      {"example.com/a", nullptr, ParseError::relative_url_without_base, "relative URL without a base"},
      {"http://", nullptr, ParseError::empty_host, "empty host"},
      {"http://user@/path", nullptr, ParseError::empty_host, "empty host"},
      {"http://h:65536/", nullptr, ParseError::invalid_port, "invalid port number"},
      {"http://h:8a/", nullptr, ParseError::invalid_port, "invalid port number"},
      {"http://1.2.3.256/", nullptr, ParseError::invalid_ipv4_address, "invalid IPv4 address"},
      {"http://[::1/", nullptr, ParseError::invalid_ipv6_address, "invalid IPv6 address"},
      {"http://[1:2:3]/", nullptr, ParseError::invalid_ipv6_address, "invalid IPv6 address"},
      {"http://a<b/", nullptr, ParseError::invalid_domain_character, "invalid domain character"},
      {"http://a%20b/", nullptr, ParseError::invalid_domain_character, "invalid domain character"},
      {"http://\u200d.example/", nullptr, ParseError::idna_error, "invalid international domain name"},
      {"http://%ff/", nullptr, ParseError::idna_error, "invalid international domain name"},
      {"page", "mailto:someone@example.com", ParseError::relative_url_with_cannot_be_a_base_base,
       "relative URL with a cannot-be-a-base base"},
  };
  for (const auto& c : cases) {
    std::optional<url::Url> base;
    if (c.base) base = url::parse(c.base).value();
    auto parsed = url::parse(c.input, base ? &*base : nullptr);
    ASSERT_FALSE(parsed) << c.input << " gave " << parsed->href();
    EXPECT_EQ(parsed.error(), c.error) << c.input;
    EXPECT_EQ(url::to_string(parsed.error()), c.text) << c.input;
  }
}

TEST(Url, AccessorsCallersUse) {
  struct Case {
    const char* input;
    const char* hostname;
    const char* host_and_port;
    std::optional<std::uint16_t> port_or_default;
    const char* origin;
    bool credentials;
  };
  const Case cases[] = {
      {"HTTPS://User:Pw@Example.COM:443/a?b#c", "example.com", "example.com", 443, "https://example.com", true},
      {"http://[0:0::1]:8080/", "::1", "[::1]:8080", 8080, "http://[::1]:8080", false},
      {"ws://127.1:80", "127.0.0.1", "127.0.0.1", 80, "ws://127.0.0.1", false},
      {"ftp://:pw@h/", "h", "h", 21, "ftp://h", true},
      // Names too long to be held inside a string object itself.
      {"http://a-rather-long-host-name.example:81/", "a-rather-long-host-name.example",
       "a-rather-long-host-name.example:81", 81, "http://a-rather-long-host-name.example:81", false},
      {"https://[2001:db8:85a3::8a2e:370:7334]/", "2001:db8:85a3::8a2e:370:7334", "[2001:db8:85a3::8a2e:370:7334]", 443,
       "https://[2001:db8:85a3::8a2e:370:7334]", false},
      {"chrome-extension://abcdef/page.html", "abcdef", "abcdef", std::nullopt, "null", false},
      {"file:///tmp/x", "", "", std::nullopt, "null", false},
      {"data:text/plain,hi", "", "", std::nullopt, "null", false},
  };
  for (const auto& c : cases) {
    auto parsed = url::parse(c.input);
    ASSERT_TRUE(parsed) << c.input;
    EXPECT_EQ(parsed->hostname(), c.hostname) << c.input;
    EXPECT_EQ(parsed->host_and_port(), c.host_and_port) << c.input;
    EXPECT_EQ(parsed->port_or_known_default(), c.port_or_default) << c.input;
    EXPECT_EQ(parsed->origin(), c.origin) << c.input;
    EXPECT_EQ(parsed->has_credentials(), c.credentials) << c.input;
  }
}

TEST(Url, IllFormedUtf8IsReplacedNotPassedThrough) {
  auto parsed = url::parse("http://h/a\xff\xc3?q\xe2\x82#f\xed\xa0\x80");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->href(), "http://h/a%EF%BF%BD%EF%BF%BD?q%EF%BF%BD#f%EF%BF%BD%EF%BF%BD%EF%BF%BD");
}

TEST(Url, HandMadeEncodings) {
  struct Case {
    const char* text;
    const char* form;
    const char* component;
    const char* segment;
  };
  const Case cases[] = {
      {"a b+c&d=e", "a+b%2Bc%26d%3De", "a%20b%2Bc%26d%3De", "a%20b+c&d=e"},
      {"x/y?z#w%", "x%2Fy%3Fz%23w%25", "x%2Fy%3Fz%23w%25", "x%2Fy%3Fz%23w%25"},
      {"*-._~!'()", "*-._%7E%21%27%28%29", "*-._~!'()", "*-._~!'()"},
      {"urn:uuid:{a}^`", "urn%3Auuid%3A%7Ba%7D%5E%60", "urn%3Auuid%3A%7Ba%7D%5E%60", "urn:uuid:%7Ba%7D%5E%60"},
      {"\xe4\xb8\xad", "%E4%B8%AD", "%E4%B8%AD", "%E4%B8%AD"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url::form_urlencode(c.text), c.form) << c.text;
    EXPECT_EQ(url::encode_component(c.text), c.component) << c.text;
    EXPECT_EQ(url::encode_path_segment(c.text), c.segment) << c.text;
    EXPECT_EQ(url::percent_decode(c.component), c.text) << c.component;
  }
}

TEST(Url, PercentDecodeKeepsWhatIsNoEscape) {
  const std::pair<std::string, std::string> cases[] = {
      {"%41%4a%4A", "AJJ"}, {"%zz%4", "%zz%4"}, {"100%", "100%"},
      {"%%41", "%A"},       {"a+b", "a+b"},     {"%00x", std::string("\0x", 2)},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(url::percent_decode(text), decoded) << text;
}

}  // namespace
