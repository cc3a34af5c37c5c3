/*
 * Table tests for the two path rules and for reading archive metadata. Each path is checked
 * against both rules, covering letter case, both separators, doubled and leading separators, names
 * that only contain a cache name, and the empty path. The metadata test checks one successful read
 * that ignores an extra member, then the exact error texts for a non-object, a missing member, a
 * negative size and a wrongly typed format.
 */
#include <gtest/gtest.h>

#include "runtime-engine/user-data/manifest/archive_metadata.hpp"
#include "runtime-engine/user-data/manifest/path_rules.hpp"

namespace {

using userdata_manifest::is_cache_path;
using userdata_manifest::is_rebuildable_browser_path;

// One path with the answers both rules are expected to give.
struct RuleCase {
  const char* path;
  bool cache;
  bool rebuildable;
};

TEST(PathRules, CacheAndRebuildableTable) {
  // Cache folders and shader caches are disjoint here: no path is expected to satisfy both rules.
  const RuleCase cases[] = {
      {"Default/Cache/Cache_Data/index", true, false},
      {"Default/GPUCache/data_0", true, false},
      {"Default/Code Cache/js/index", true, false},
      {"Default\\ShaderCache\\data", true, false},
      {"DawnCache", true, false},
      {"Default/Service Worker/CacheStorage/x", false, false},
      {"Default/Codecache/x", false, false},
      {"Default/DawnGraphiteCache/x", false, true},
      {"GraphiteDawnCache", false, true},
      {"Default/DawnWebGPUCache/x", false, true},
      {"OptimizationGuideModelsManifest/a", false, true},
      {"optimization_guide_model_store", false, true},
      {"OPTIMIZATION_GUIDE_MODEL_STORE\\x", false, true},
      {"Default/optimization_guide_model_store", false, false},
      {"/optimization_guide_model_store", false, false},
      {"//Default//cache//", true, false},
      {"Default/Network/Cookies", false, false},
      {"", false, false},
  };
  // The path is streamed with each failure so a failing row can be identified.
  for (const auto& c : cases) {
    EXPECT_EQ(is_cache_path(c.path), c.cache) << c.path;
    EXPECT_EQ(is_rebuildable_browser_path(c.path), c.rebuildable) << c.path;
  }
}

TEST(ArchiveMetadata, ReadsTheThreeMembersAndRefusesWrongTypes) {
  auto read = userdata_manifest::read_archive_metadata(
      nlohmann::json::parse(R"({"format":"tar.gz","digest":"sha256:00","size":12,"extra":true})"));
  ASSERT_TRUE(read.has_value());
  // The "extra" member is ignored, and digest "sha256:00" is read as given, without checks on its
  // form.
  EXPECT_EQ(*read, (userdata_manifest::ArchiveMetadata{"tar.gz", "sha256:00", 12}));

  // Each pair is an input and the exact detail text expected, including the "struct
  // ArchiveMetadata" name and the u64 range error for -1.
  const std::pair<const char*, const char*> refused[] = {
      {R"("tar.gz")", R"(invalid type: string "tar.gz", expected struct ArchiveMetadata)"},
      {R"({"format":"tar.gz","digest":"d"})", "missing field `size`"},
      {R"({"format":"tar.gz","digest":"d","size":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"format":1,"digest":"d","size":1})", "invalid type: integer `1`, expected a string"},
  };
  for (const auto& [text, message] : refused) {
    auto failed = userdata_manifest::read_archive_metadata(nlohmann::json::parse(text));
    ASSERT_FALSE(failed.has_value()) << text;
    EXPECT_EQ(failed.error(), message) << text;
  }
}

}  // namespace
