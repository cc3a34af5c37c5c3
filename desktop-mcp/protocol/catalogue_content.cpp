// The content-library tools: search, read, create, update, copy, archive and
// restore items, and upload a local media file.
#include "desktop-mcp/protocol/catalogue_groups.hpp"
#include "desktop-mcp/protocol/schema_builders.hpp"

namespace desktop_mcp::protocol {

namespace {

using namespace schema;

// The editable fields of one content item; every field optional, at least one.
Json fields_schema() {
  // No string has a minimum length, so empty values are allowed and can clear a field. coverId is
  // only capped at 36 characters, while every mediaIds item must be a UUID.
  Json schema = closed_object(Json{{"body", string(none, 50000)},
                                   {"coverId", string(none, 36)},
                                   {"hashtags", array(string(none, 50), none, 30)},
                                   {"link", string(none, 2048)},
                                   {"mediaIds", array(uuid(), none, 40)},
                                   {"name", string(none, 200)},
                                   {"tags", array(string(none, 50), none, 30)},
                                   {"title", string(none, 500)}});
  // Rejects an empty "fields" object, so create and update each have to supply at least one field.
  schema["minProperties"] = 1;
  return schema;
}

// Revisions run from 1 to 2147483647, so 0 or a negative value fails the schema.
Json revision() { return integer(1, 2147483647); }

// The schema for get_content and copy_content: a single required contentId.
Json one_item() { return closed_object(Json{{"contentId", uuid()}}, {"contentId"}); }

// An item and the revision the caller read.
Json read_item() {
  // Used by archive_content and restore_content, so both of them must send the revision they read.
  return closed_object(Json{{"contentId", uuid()}, {"expectedRevision", revision()}},
                       {"contentId", "expectedRevision"});
}

// Used by search_contents and get_content.
Json reading_hints() { return hints(true, false, true); }
// Used by create, update, copy, archive and restore.
Json changing_hints() { return hints(false, true, false); }

}  // namespace

// Builds eight entries in catalogue order. Each has one route, and any {contentId} in its path
// matches the schema member of that name.
std::vector<ToolEntry> content_entries() {
  std::vector<ToolEntry> list;
  // The required list is empty, so every filter is optional. offset starts at 0, and kind must be
  // one of four values.
  list.push_back({.name = "search_contents",
                  .description =
                      "Search content in the current team. Returns up to 24 items and total; paginate "
                      "using offset. Includes media metadata and revision. Defaults to non-archived content.",
                  .input_schema = closed_object(Json{{"archived", boolean()},
                                                     {"author", uuid()},
                                                     {"kind", string_enum({"text", "image", "video", "document"})},
                                                     {"offset", integer(0, 2147483647)},
                                                     {"search", string(none, 1000)},
                                                     {"tag", string(none, 50)}},
                                                {}),
                  .annotations = reading_hints(),
                  .routes = {{"GET", "contents"}}});
  list.push_back({.name = "get_content",
                  .description = "Read team content, media metadata, and revision before editing.",
                  .input_schema = one_item(),
                  .annotations = reading_hints(),
                  .routes = {{"GET", "contents/{contentId}"}}});
  // "fields" is required and, through minProperties, must hold at least one field.
  list.push_back({.name = "create_content",
                  .description = "Create team content. Omitted fields default to empty. Saves only; does not publish. "
                                 "mediaIds must reference existing authorized media.",
                  .input_schema = closed_object(Json{{"fields", fields_schema()}}, {"fields"}),
                  .annotations = changing_hints(),
                  .routes = {{"POST", "contents"}}});
  // contentId, expectedRevision and fields are all required, so an update without a revision fails
  // the schema.
  list.push_back(
      {.name = "update_content",
       .description = "Update only supplied content fields; omitted fields are preserved, empty strings/arrays clear "
                      "fields. Requires the revision previously read. Conflicts must be re-read and reviewed, never "
                      "blindly retried. Saves only; does not publish.",
       .input_schema =
           closed_object(Json{{"contentId", uuid()}, {"expectedRevision", revision()}, {"fields", fields_schema()}},
                         {"contentId", "expectedRevision", "fields"}),
       .annotations = changing_hints(),
       .routes = {{"PATCH", "contents/{contentId}"}}});
  list.push_back({.name = "copy_content",
                  .description = "Copy existing team content into a new item. Does not publish.",
                  .input_schema = one_item(),
                  .annotations = changing_hints(),
                  .routes = {{"POST", "contents/{contentId}/copy"}}});
  list.push_back({.name = "archive_content",
                  .description = "Archive content using the revision previously read. Does not delete media or "
                                 "cancel publications.",
                  .input_schema = read_item(),
                  .annotations = changing_hints(),
                  .routes = {{"POST", "contents/{contentId}/archive"}}});
  list.push_back({.name = "restore_content",
                  .description = "Restore archived content using the revision previously read.",
                  .input_schema = read_item(),
                  .annotations = changing_hints(),
                  .routes = {{"POST", "contents/{contentId}/restore"}}});
  // filePath must be 1 to 4096 characters. Its annotations match those of start_browser_session.
  list.push_back({.name = "upload_media",
                  .description =
                      "Upload an image or video from an absolute filePath on the computer running Ostrelin to the "
                      "current team content library. Only upload files the user asked to use. JPEG/PNG/GIF/WebP up to "
                      "20 MiB; MP4/MOV/WebM up to 100 MiB. Returns media metadata including id for "
                      "create_content/update_content fields.mediaIds. Does not attach or publish automatically. Do not "
                      "retry an unknown upload result automatically.",
                  .input_schema = closed_object(Json{{"filePath", string(1, 4096)}}, {"filePath"}),
                  .annotations = hints(false, false, false),
                  .routes = {{"POST", "media"}}});
  return list;
}

}  // namespace desktop_mcp::protocol
