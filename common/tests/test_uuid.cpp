#include <gtest/gtest.h>

#include <set>

#include "common/uuid.hpp"

namespace {

TEST(Uuid, ParsesEveryStandardFormToTheCanonicalForm) {
  const char* canonical = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  for (const char* text : {"67e55044-10b1-426f-9247-bb680e5fe0c8", "67E55044-10B1-426F-9247-BB680E5FE0C8",
                           "67e5504410b1426f9247bb680e5fe0c8", "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
                           "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
    auto parsed = common::parse_uuid(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_EQ(parsed->to_string(), canonical);
  }
}

TEST(Uuid, RefusalMessages) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"", "invalid length: found 0"},
      {std::string(46, 'a'), "invalid length: found 46"},
      {"67e5504410b1426f9247bb680e5fe0c", "invalid length: found 31"},
      {"67e5504410b1426f9247bb680e5fe0cz", "invalid character: found `z` at 32"},
      {"67e55044-10b1-426f-9247-bb680e5fe0cg", "invalid character: found `g` at 36"},
      {"{67e55044-10b1-426f-9247-bb680e5fe0cg}", "invalid character: found `g` at 37"},
      {"67e55044-10b1-426f-9247-bb680e5fé0c", "invalid character: found `é` at 33"},
      {"67e55044-10b1-426f-9247bb680e5fe0c8", "invalid group count: expected 5, found 4"},
      {"67e5504-410b1-426f-9247-bb680e5fe0c8", "invalid group length in group 0: expected 8, found 7"},
      {"67e55044-10b1-426f-924-7bb680e5fe0c8", "invalid group length in group 3: expected 4, found 3"},
  };
  for (const auto& c : cases) {
    auto parsed = common::parse_uuid(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.message) << c.text;
  }
}

TEST(Uuid, GeneratesDistinctVersionFourIds) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto id = common::uuid_v4().to_string();
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    EXPECT_TRUE(common::parse_uuid(id));
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
