// The service client's settings against the service stand-in.
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "common/http/http_client.hpp"
#include "common/http/transport.hpp"
#include "tests/standin-service/standin.hpp"
#include "tests/support/test_folder.hpp"

namespace {

using common::http::Client;
using common::http::ErrorKind;
using common::http::Request;
using common::transport::api_client_builder;

class Transport : public ::testing::Test {
 protected:
  void TearDown() override { ::unsetenv("OSTRELIN_API_CA_FILE"); }

  // One request to the stand-in's HTTPS port with freshly prepared settings.
  std::expected<common::http::Response, common::http::Error> fetch(const common::http::Settings& settings) {
    service.queue("GET", "/api/v1/ping", {{"body", "pong"}});
    return Client(runtime, settings).perform_blocking(Request::get(service.https_url("/api/v1/ping")));
  }

  common::Runtime runtime{1, 2};
  test::Standin service;
  test::TempFolder folder;
};

TEST_F(Transport, ServiceCertificateTrustedOnlyThroughTheCaFile) {
  ::unsetenv("OSTRELIN_API_CA_FILE");
  auto built_in_only = api_client_builder();
  ASSERT_TRUE(built_in_only);
  auto refused = fetch(*built_in_only);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::certificate_rejected);

  ::setenv("OSTRELIN_API_CA_FILE", service.ca_file().c_str(), 1);
  auto with_ca = api_client_builder();
  ASSERT_TRUE(with_ca) << with_ca.error();
  auto answer = fetch(*with_ca);
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->body, "pong");

  // Settings prepared earlier keep the certificate they read.
  ::setenv("OSTRELIN_API_CA_FILE", "", 1);
  EXPECT_FALSE(api_client_builder());
  EXPECT_TRUE(fetch(*with_ca));
}

TEST_F(Transport, CaFileFailuresHaveTheirTwoTexts) {
  auto write = [&](const char* name, const std::string& content) {
    auto path = folder.path() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  };
  std::string key = R"(-----BEGIN PRIVATE KEY-----
MC4CAQAwBQYDK2VwBCIEIHy6bO3Nq1sM8yVw0yCv4WqkS4jKk3m6w0m0hXbX9u3c
-----END PRIVATE KEY-----
)";
  std::string unreadable = write("locked.pem", "x");
  ::chmod(unreadable.c_str(), 0);
  struct Case {
    std::string value;
    const char* text;
  };
  const Case cases[] = {
      {"", "cannot read control-plane CA file"},
      {(folder.path() / "missing.pem").string(), "cannot read control-plane CA file"},
      {folder.path().string(), "cannot read control-plane CA file"},
      {write("empty.pem", ""), "invalid control-plane CA certificate"},
      {write("text.pem", "not a certificate\n"), "invalid control-plane CA certificate"},
      {write("key.pem", key), "invalid control-plane CA certificate"},
      {write("broken.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"),
       "invalid control-plane CA certificate"},
  };
  for (const auto& c : cases) {
    ::setenv("OSTRELIN_API_CA_FILE", c.value.c_str(), 1);
    auto settings = api_client_builder();
    ASSERT_FALSE(settings) << c.value;
    EXPECT_EQ(settings.error(), c.text) << c.value;
  }
  // Root reads any file: only check the unreadable case where permissions hold.
  if (::geteuid() != 0) {
    ::setenv("OSTRELIN_API_CA_FILE", unreadable.c_str(), 1);
    auto settings = api_client_builder();
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.error(), "cannot read control-plane CA file");
  }
}

TEST_F(Transport, NeverFollowsRedirectsNorSendsPlainHttpOffTheMachine) {
  ::setenv("OSTRELIN_API_CA_FILE", service.ca_file().c_str(), 1);
  auto settings = api_client_builder();
  ASSERT_TRUE(settings);
  service.queue("GET", "/api/v1/moved", {{"status", 302}, {"headers", {{"location", "/api/v1/elsewhere"}}}});
  Client client(runtime, *settings);
  auto answer = client.perform_blocking(Request::get(service.https_url("/api/v1/moved")));
  ASSERT_TRUE(answer) << answer.error().text();
  EXPECT_EQ(answer->status, 302);
  EXPECT_TRUE(service.received("/api/v1/elsewhere").empty());

  auto plain = client.perform_blocking(Request::get("http://example.com/api/v1/x").with_bearer("t"));
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().kind, ErrorKind::insecure_address);
}

}  // namespace
