// The content-library tools: search, read, create, update, copy, archive and
// restore items, and upload a local media file.
#include "desktop-mcp/protocol/catalogue.hpp"
#include "desktop-mcp/protocol/schema_builders.hpp"

namespace desktop_mcp::protocol {

namespace {

using namespace schema;

// The editable fields of one content item; every field optional, at least one.
Json fields_schema() {
  Json schema = closed_object(Json{{"body", string(none, 50000)},
                                   {"coverId", string(none, 36)},
                                   {"hashtags", array(string(none, 50), none, 30)},
                                   {"link", string(none, 2048)},
                                   {"mediaIds", array(uuid(), none, 40)},
                                   {"name", string(none, 200)},
                                   {"tags", array(string(none, 50), none, 30)},
                                   {"title", string(none, 500)}});
  schema["minProperties"] = 1;
  return schema;
}

Json revision() { return integer(1, 2147483647); }

struct ContentTool {
  std::string_view name;
  std::string_view description;
};

constexpr ContentTool kContentTools[] = {
    {"search_contents",
     "Search content in the current team. Returns up to 24 items and total; paginate using offset. Includes media "
     "metadata and revision. Defaults to non-archived content."},
    {"get_content", "Read team content, media metadata, and revision before editing."},
    {"create_content",
     "Create team content. Omitted fields default to empty. Saves only; does not publish. mediaIds must reference "
     "existing authorized media."},
    {"update_content",
     "Update only supplied content fields; omitted fields are preserved, empty strings/arrays clear fields. Requires "
     "the revision previously read. Conflicts must be re-read and reviewed, never blindly retried. Saves only; does "
     "not publish."},
    {"copy_content", "Copy existing team content into a new item. Does not publish."},
    {"archive_content",
     "Archive content using the revision previously read. Does not delete media or cancel publications."},
    {"restore_content", "Restore archived content using the revision previously read."},
};

Json content_schema(std::string_view name) {
  if (name == "search_contents") {
    return closed_object(Json{{"archived", boolean()},
                              {"author", uuid()},
                              {"kind", string_enum({"text", "image", "video", "document"})},
                              {"offset", integer(0, 2147483647)},
                              {"search", string(none, 1000)},
                              {"tag", string(none, 50)}},
                         {});
  }
  if (name == "create_content") return closed_object(Json{{"fields", fields_schema()}}, {"fields"});
  if (name == "update_content") {
    return closed_object(Json{{"contentId", uuid()}, {"expectedRevision", revision()}, {"fields", fields_schema()}},
                         {"contentId", "expectedRevision", "fields"});
  }
  if (name == "archive_content" || name == "restore_content") {
    return closed_object(Json{{"contentId", uuid()}, {"expectedRevision", revision()}},
                         {"contentId", "expectedRevision"});
  }
  return closed_object(Json{{"contentId", uuid()}}, {"contentId"});  // get_content, copy_content
}

Json content_hints(std::string_view name) {
  bool reading = name == "search_contents" || name == "get_content";
  return reading ? hints(true, false, true) : hints(false, true, false);
}

}  // namespace

std::vector<Json> content_tools() {
  std::vector<Json> list;
  for (const auto& entry : kContentTools) {
    list.push_back(tool(entry.name, entry.description, content_schema(entry.name), content_hints(entry.name)));
  }
  list.push_back(tool("upload_media",
                      "Upload an image or video from an absolute filePath on the computer running Ostrelin to the "
                      "current team content library. Only upload files the user asked to use. JPEG/PNG/GIF/WebP up to "
                      "20 MiB; MP4/MOV/WebM up to 100 MiB. Returns media metadata including id for "
                      "create_content/update_content fields.mediaIds. Does not attach or publish automatically. Do "
                      "not retry an unknown upload result automatically.",
                      closed_object(Json{{"filePath", string(1, 4096)}}, {"filePath"}), hints(false, false, false)));
  return list;
}

}  // namespace desktop_mcp::protocol
