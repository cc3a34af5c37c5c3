#include "runtime-engine/browser/fingerprint.hpp"

#include <fmt/format.h>

#include "common/digest.hpp"

namespace runtime_engine::browser {

namespace {

using browser_protocol::EnvironmentOs;
using browser_protocol::ProxyConnection;
using nlohmann::json;

struct Platform {
  const char* family;
  const char* navigator_platform;
  const char* version;
  const char* architecture;
  const char* user_agent_system;
};

Platform platform_for(EnvironmentOs os) {
  if (os == EnvironmentOs::windows) return {"windows", "Win32", "10.0.0", "x86", "Windows NT 10.0; Win64; x64"};
  return {"macos", "MacIntel", "15.0.0", "arm", "Macintosh; Intel Mac OS X 10_15_7"};
}

// The configuration value at `pointer`, or null when it does not resolve.
const json* at(const json& config, const char* pointer) {
  json::json_pointer ptr(pointer);
  if (!config.contains(ptr)) return nullptr;
  return &config.at(ptr);
}

json languages(const json& config) {
  json out = json::array();
  if (const json* list = at(config, "/locale/languages"); list && list->is_array()) {
    for (const auto& entry : *list) {
      if (entry.is_string() && !entry.get_ref<const std::string&>().empty()) out.push_back(entry);
    }
  }
  if (out.empty()) out = json::array({"en-US", "en"});
  return out;
}

std::string timezone(const json& config) {
  const json* id = at(config, "/timezone/id");
  return id && id->is_string() ? id->get<std::string>() : "UTC";
}

json geolocation(const json& config, bool proxied) {
  const json* source = at(config, "/geolocation/source");
  if (source && source->is_string() && source->get_ref<const std::string&>() == "ip_snapshot") {
    auto copy = [&](const char* pointer) {
      const json* value = at(config, pointer);
      return value ? *value : json(nullptr);
    };
    return json{{"source", "proxy_ip"},
                {"permission", "prompt"},
                {"latitude", copy("/geolocation/latitude")},
                {"longitude", copy("/geolocation/longitude")},
                {"accuracy", copy("/geolocation/accuracy")}};
  }
  if (proxied) return json{{"source", "proxy_ip"}, {"permission", "block"}};
  return json{{"source", "system"}, {"permission", "prompt"}};
}

int device_memory(const json& config) {
  const json* memory = at(config, "/hardware/memoryGb");
  if (!memory || !(memory->is_number_unsigned() || (memory->is_number_integer() && memory->get<std::int64_t>() >= 0))) {
    return 8;
  }
  auto gb = memory->get<std::uint64_t>();
  if (gb < 2) return 1;
  if (gb < 4) return 2;
  if (gb < 8) return 4;
  return 8;
}

}  // namespace

std::string fingerprint_seed(const browser_protocol::StartAccountRequest& request) {
  if (request.fingerprint_seed && !request.fingerprint_seed->empty()) return *request.fingerprint_seed;
  std::string input = request.account_id;
  input.push_back('\0');
  input += request.fingerprint_digest;
  return common::digest::sha256_hex(input);
}

json browser_fingerprint_for_major(const browser_protocol::StartAccountRequest& request, std::uint32_t major) {
  const Platform platform = platform_for(request.environment_os);
  const json& config = request.fingerprint_config;
  const bool proxied = std::holds_alternative<ProxyConnection>(request.connection);
  json langs = languages(config);
  json doc;
  doc["schemaVersion"] = 1;
  doc["id"] = "fp_" + request.account_id;
  doc["mode"] = "generate";
  doc["seed"] = fingerprint_seed(request);
  doc["browser"] = {
      {"userAgent", fmt::format("Mozilla/5.0 ({}) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/{}.0.0.0 Safari/537.36",
                                platform.user_agent_system, major)},
      {"platformFamily", platform.family},
      {"navigatorPlatform", platform.navigator_platform},
      {"platformVersion", platform.version},
      {"architecture", platform.architecture},
      {"bitness", "64"},
  };
  doc["locale"] = {{"languages", langs}, {"uiLanguage", langs.front()}, {"timezone", timezone(config)}};
  doc["geolocation"] = geolocation(config, proxied);
  doc["display"] = {{"mode", "system"}};
  doc["hardware"] = {{"hardwareConcurrency", 8},
                     {"deviceMemory", device_memory(config)},
                     {"fontsProfile", "auto"},
                     {"mediaDevicesProfile", "system"},
                     {"speechVoicesProfile", "auto"}};
  doc["graphics"] = {{"gpuProfile", "auto"},
                     {"webglVendor", "system"},
                     {"webglRenderer", "system"},
                     {"webglImage", "seeded"},
                     {"webgpu", "disabled"}};
  doc["noise"] = {
      {"canvas", "seeded"}, {"audioContext", "seeded"}, {"clientRects", "native"}, {"mediaDevices", "native"}};
  doc["network"] = {{"webrtcPolicy", proxied ? "proxy_only" : "default"}};
  return doc;
}

}  // namespace runtime_engine::browser
