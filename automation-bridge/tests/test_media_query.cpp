// The service address of each media request, and the checks of a session's
// media configuration, as pure functions.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "automation-bridge/media/media_access.hpp"
#include "automation-bridge/media/media_query.hpp"
#include "common/async/runtime.hpp"
#include "tests/support/scoped_env.hpp"

namespace test {
namespace {

using automation_bridge::media_endpoint;
using nlohmann::json;

// The base ends in "/", which media_endpoint expects, so every address below is built under
// "api/v1/".
common::url::Url base() { return *common::url::parse("https://service.test/api/v1/"); }

std::string repeated(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(MediaEndpoint, ListQueryCarriesAllFourPairsWithNormalisedValues) {
  const std::string list = "https://service.test/api/v1/content-media?";
  struct Case {
    json request;
    std::string address;
  };
  // These cases show the offset rules. Offsets above kMediaOffsetCap are cut to 1000000, negatives
  // become 0, and any offset that is not a JSON integer (2.5, 1e3 held as a float, the text "10")
  // also becomes 0. Search and kind values that are not text are sent empty. The pairs always come
  // in the order search, kind, offset, limit, and limit is always kMediaPageSize. In "a b&c" the
  // space becomes "+" and "&" becomes "%26".
  const Case cases[] = {
      {{{"operation", "list"}}, list + "search=&kind=&offset=0&limit=24"},
      {{{"operation", "list"}, {"search", "a b&c"}, {"mediaKind", "image"}, {"offset", 48}},
       list + "search=a+b%26c&kind=image&offset=48&limit=24"},
      {{{"operation", "list"}, {"offset", 5'000'000}}, list + "search=&kind=&offset=1000000&limit=24"},
      {{{"operation", "list"}, {"offset", -1}}, list + "search=&kind=&offset=0&limit=24"},
      {{{"operation", "list"}, {"offset", 2.5}}, list + "search=&kind=&offset=0&limit=24"},
      {{{"operation", "list"}, {"offset", 1e3}}, list + "search=&kind=&offset=0&limit=24"},
      {{{"operation", "list"}, {"offset", "10"}}, list + "search=&kind=&offset=0&limit=24"},
      {{{"operation", "list"}, {"search", 42}, {"mediaKind", 7}}, list + "search=&kind=&offset=0&limit=24"},
      // Characters, not bytes: 250 three-byte characters are cut to 200.
      {{{"operation", "list"}, {"search", repeated("素", 250)}},
       list + "search=" + repeated("%E7%B4%A0", 200) + "&kind=&offset=0&limit=24"},
      {{{"operation", "list"}, {"search", std::string(250, 'q')}},
       list + "search=" + std::string(200, 'q') + "&kind=&offset=0&limit=24"},
  };
  for (const auto& c : cases) {
    auto address = media_endpoint(base(), c.request);
    // Stops at the first refused case and shows the request with its refusal text.
    ASSERT_TRUE(address) << c.request.dump() << ": " << address.error();
    EXPECT_EQ(*address, c.address) << c.request.dump();
  }
}

TEST(MediaEndpoint, OneItemIsAddressedByTheIdAsSent) {
  const std::string item = "https://service.test/api/v1/content-media/";
  const std::string id = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  struct Case {
    std::string media_id;
    std::string address;
  };
  // The id is sent without reformatting. Upper-case hex without dashes and the "urn:uuid:" form
  // pass unchanged, and ":" stays as it is in the path, while braces are percent-encoded as %7B
  // and %7D.
  const Case cases[] = {
      {id, item + id},
      {"67E5504410B1426F9247BB680E5FE0C8", item + "67E5504410B1426F9247BB680E5FE0C8"},
      {"{" + id + "}", item + "%7B" + id + "%7D"},
      {"urn:uuid:" + id, item + "urn:uuid:" + id},
  };
  for (const auto& c : cases) {
    auto address = media_endpoint(base(), {{"operation", "access"}, {"mediaId", c.media_id}});
    ASSERT_TRUE(address) << c.media_id;
    EXPECT_EQ(*address, c.address);
  }
}

TEST(MediaEndpoint, RefusalsOfTheRequest) {
  struct Case {
    json request;
    std::string error;
  };
  // Operation names and media kinds match exactly, so "LIST" and "Image" are refused, and so is
  // "audio". A mediaId that is not text counts as missing, while an empty text counts as present
  // but invalid.
  const Case cases[] = {
      {{{"operation", "LIST"}}, "不支持的素材操作"},
      {{{"operation", 1}}, "不支持的素材操作"},
      {json::object(), "不支持的素材操作"},
      {{{"operation", "list"}, {"mediaKind", "Image"}}, "无效的素材类型"},
      {{{"operation", "list"}, {"mediaKind", "audio"}}, "无效的素材类型"},
      {{{"operation", "access"}}, "缺少素材 ID"},
      {{{"operation", "access"}, {"mediaId", 42}}, "缺少素材 ID"},
      {{{"operation", "access"}, {"mediaId", "not-an-id"}}, "无效的素材 ID"},
      {{{"operation", "access"}, {"mediaId", ""}}, "无效的素材 ID"},
  };
  for (const auto& c : cases) {
    auto address = media_endpoint(base(), c.request);
    // The message dereferences address only when the assertion fails, which is exactly when it
    // holds an address.
    ASSERT_FALSE(address) << c.request.dump() << " gave " << *address;
    EXPECT_EQ(address.error(), c.error) << c.request.dump();
  }
}

TEST(MediaAccess, BaseAddressIsNormalisedAndChecked) {
  common::Runtime runtime(1, 1);
  struct Case {
    std::string address;
    std::string token;
    std::optional<std::string> base;  // the stored base, or none when refused
    std::string error;
  };
  // Repeated trailing slashes collapse to one, and a missing one is added. Scheme and host are
  // lower-cased while the port is kept. A token of spaces is accepted, but an empty token is
  // refused. Other schemes, user info, a query or a fragment all give one refusal text, and text
  // that does not parse as an absolute address gives the other.
  const Case cases[] = {
      {"https://service.test/api/v1///", "t", "https://service.test/api/v1/", ""},
      {"https://service.test/api/v1", "t", "https://service.test/api/v1/", ""},
      {"HTTP://Service.TEST:8080/api", "t", "http://service.test:8080/api/", ""},
      {"https://service.test/api", "   ", "https://service.test/api/", ""},
      {"https://service.test/api", "", std::nullopt, "无效的平台连接"},
      {"ftp://service.test/api", "t", std::nullopt, "无效的平台连接"},
      {"https://user@service.test/api", "t", std::nullopt, "无效的平台连接"},
      {"https://:secret@service.test/api", "t", std::nullopt, "无效的平台连接"},
      {"https://service.test/api?team=1", "t", std::nullopt, "无效的平台连接"},
      {"https://service.test/api#top", "t", std::nullopt, "无效的平台连接"},
      {"service.test/api", "t", std::nullopt, "无效的平台地址"},
      {"https://exa mple.test/", "t", std::nullopt, "无效的平台地址"},
  };
  for (const auto& c : cases) {
    auto access = automation_bridge::make_media_access(runtime, c.address, c.token);
    if (c.base) {
      ASSERT_TRUE(access) << c.address << ": " << access.error();
      EXPECT_EQ(access->base.href(), *c.base);
    } else {
      ASSERT_FALSE(access) << c.address;
      EXPECT_EQ(access.error(), c.error) << c.address;
    }
  }
}

TEST(MediaAccess, UnreadableTrustFileRefusesTheClient) {
  common::Runtime runtime(1, 1);
  // The variable points at a missing trust file only while this test runs. The refusal comes from
  // make_media_access itself, before any request is made.
  ScopedEnv trust("OSTRELIN_API_CA_FILE", "/nonexistent/ostrelin-ca.pem");
  auto access = automation_bridge::make_media_access(runtime, "https://service.test/api/v1", "t");
  ASSERT_FALSE(access);
  EXPECT_EQ(access.error(), "无法连接素材服务");
}

}  // namespace
}  // namespace test
