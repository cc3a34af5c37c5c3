/*
 * Parses JSON through nlohmann's event interface into a StrictValue tree whose objects keep every
 * member, repeats included, in document order. The handler keeps a stack of pointers to the open
 * containers; a key appends a member with an empty value, and the next value, scalar or container,
 * fills the slot that slot() picks. parse_strict refuses texts nested too deeply and NUL bytes
 * before parsing, and StrictValue converts to and from plain values.
 */
#include "common/json/strict_json.hpp"

#include "common/json/json_limits.hpp"

namespace common::json {

namespace {

// Builds the tree from the parser's events.
class Builder : public nlohmann::json_sax<Json> {
 public:
  StrictValue root;
  std::string error;

  bool null() override { return scalar(Json()); }
  bool boolean(bool value) override { return scalar(Json(value)); }
  bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return scalar(Json(value)); }
  bool string(string_t& value) override { return scalar(Json(std::move(value))); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& value) override {
    // The member is added with an empty value that the following value event fills, so
    // members.back() is the slot for the key just read.
    stack_.back()->members.emplace_back(std::move(value), StrictValue{});
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  // The library's text is kept as the error, and returning false stops the parse.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error = ex.what();
    return false;
  }

 private:
  // The slot the next value goes into.
  StrictValue& slot() {
    if (stack_.empty()) return root;
    StrictValue& parent = *stack_.back();
    if (parent.json.is_object()) return parent.members.back().second;
    // A vector grows only while its container is innermost, after its open children have closed,
    // so the pointers on stack_ stay on live elements.
    return parent.elements.emplace_back();
  }
  bool scalar(Json value) {
    slot().json = std::move(value);
    return true;
  }
  bool open(Json kind) {
    StrictValue& value = slot();
    value.json = std::move(kind);
    stack_.push_back(&value);
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
  std::vector<StrictValue*> stack_;
};

}  // namespace

StrictValue::StrictValue() = default;

StrictValue StrictValue::from(const Json& value) {
  StrictValue out;
  if (value.is_object()) {
    out.json = Json::object();
    for (const auto& [key, member] : value.items()) out.members.emplace_back(key, from(member));
  } else if (value.is_array()) {
    out.json = Json::array();
    for (const auto& element : value) out.elements.push_back(from(element));
  } else {
    out.json = value;
  }
  return out;
}

Json StrictValue::plain() const {
  if (json.is_object()) {
    Json out = Json::object();
    // Assigning by key lets a later repeat overwrite the earlier one.
    for (const auto& [key, member] : members) out[key] = member.plain();
    return out;
  }
  if (json.is_array()) {
    Json out = Json::array();
    for (const auto& element : elements) out.push_back(element.plain());
    return out;
  }
  return json;
}

Read<StrictValue> parse_strict(std::string_view text) {
  // The tree is built, copied and destroyed recursively: too deep a text is
  // refused before any of it is built.
  if (!within_nesting_limit(text)) return std::unexpected(std::string(kTooDeepText));
  // nlohmann takes a NUL byte for the end of the text; JSON allows none.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected("unexpected NUL byte at byte " + std::to_string(nul));
  }
  Builder builder;
  // The last argument makes anything after the value an error.
  bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  if (!ok) return std::unexpected(builder.error.empty() ? std::string("invalid JSON") : builder.error);
  return std::move(builder.root);
}

}  // namespace common::json
