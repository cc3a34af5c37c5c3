// The API document: its template expands against the catalogue, its headings
// and entry titles, and that its tables cover every tool argument.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "common/utf8.hpp"
#include "desktop-mcp/api/document.hpp"
#include "desktop-mcp/api/route.hpp"
#include "desktop-mcp/protocol/catalogue.hpp"

namespace desktop_mcp::api {
namespace {

// Splits the text with getline, so each kept line lacks its newline, and keeps, in document order,
// every line that begins with `prefix`; empty text gives an empty vector.
std::vector<std::string> lines_starting(const std::string& text, std::string_view prefix) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

// Compares the ready-made document with a fresh expansion of the template, so the document served
// is exactly the expanded template and nothing else.
TEST(RestDocument, IsTheExpandedTemplate) {
  ASSERT_TRUE(http_api_document().has_value()) << http_api_document().error();
  const std::string& document = *http_api_document();
  auto expanded = expand_document(document_template());
  ASSERT_TRUE(expanded.has_value()) << expanded.error();
  EXPECT_EQ(document, *expanded);
  // The exact byte count pins the whole text: any edit to the template or to a catalogue field
  // that expansion reads changes it, and this number must change with it.
  EXPECT_EQ(document.size(), 29'998u);
  EXPECT_TRUE(common::text::is_valid_utf8(document));
  // A UTF-8 byte order mark at the start is refused, even though the text must still be valid
  // UTF-8.
  EXPECT_FALSE(document.starts_with("\xEF\xBB\xBF"));
  // Template directives such as "@tool name" sit on lines of their own, so a line still starting
  // with "@" would be one that expansion left behind.
  EXPECT_TRUE(lines_starting(document, "@").empty());
  // Each "@" cell in a table row is replaced during expansion, so this text surviving would mean a
  // row was copied through without expansion.
  EXPECT_EQ(document.find(" | @"), std::string::npos);
}

// "serch" is not among list_accounts' fields, so expansion fails, and the error names both the
// tool and the missing field.
TEST(RestDocument, RefusesAFieldTheCatalogueLacks) {
  auto expanded = expand_document("@tool list_accounts\n| serch | @ | x |\n");
  ASSERT_FALSE(expanded.has_value());
  EXPECT_EQ(expanded.error(), "list_accounts has no field serch");
  // The "@tool" line sets the tool for the rows after it and produces no output. The row's field
  // name gets backticks, "@" becomes two cells, the type with its range and a required mark, and
  // the last cell "p" passes through unchanged. An input without a final newline gives an output
  // without one.
  EXPECT_EQ(*expand_document("@tool start_browser_session\n| proxy.port | @ | p |"),
            "| `proxy.port` | integer，1–65535 | 是 | p |");
  // A field with a default has it appended after its range, and its required cell differs from the
  // proxy.port row above.
  EXPECT_EQ(*expand_document("@tool list_automation_runs\n| limit | @ | n |"),
            "| `limit` | integer，1–100，默认 20 | 否 | n |");
}

// Headings of levels one to three must match this list exactly and in order. Level-four lines are
// entry titles and are checked on their own below.
TEST(RestDocument, HasTheFixedSectionsAndEntryTitles) {
  const std::string& document = http_api_document().value();
  const std::vector<std::string> sections = {"# Ostrelin 本机操控 API",
                                             "## 获取连接",
                                             "## 通用请求规则",
                                             "## 接口总览与请求参数",
                                             "### 1. 文档",
                                             "### 2. 账号管理",
                                             "### 3. 临时指纹浏览器会话",
                                             "### 4. 浏览器观察、标签页、弹窗与下载",
                                             "### 5. 浏览器页面动作",
                                             "### 6. 自动化脚本与运行记录",
                                             "### 7. 内容和素材",
                                             "## 调用示例",
                                             "## 返回值和错误"};
  std::vector<std::string> headings;
  // The "#" prefix also matches "####" entry lines, so those are dropped here.
  for (auto& line : lines_starting(document, "#")) {
    if (!line.starts_with("####")) headings.push_back(line);
  }
  EXPECT_EQ(headings, sections);

  // Each entry: "`METHOD /path` — 标题", or in section 5 "类别：`POST ...`".
  std::vector<std::string> titles;
  for (auto& line : lines_starting(document, "#### ")) {
    auto dash = line.find(" — ");
    auto colon = line.find("：");
    // " — " is five bytes in UTF-8, one space, a three-byte dash and another space, so the title
    // starts at dash + 5. Without a dash, the title runs from byte 5, just after "#### ", up to
    // the full-width colon. For example, "#### 拖拽：`POST ...`" gives "拖拽".
    titles.push_back(dash != std::string::npos ? line.substr(dash + 5) : line.substr(5, colon - 5));
  }
  const std::vector<std::string> expected = {"下载 HTTP API 文档",
                                             "查询可操作账号",
                                             "启动账号浏览器",
                                             "停止并同步账号",
                                             "启动临时指纹浏览器会话",
                                             "列出运行中的临时会话",
                                             "停止并销毁临时会话",
                                             "获取页面快照",
                                             "获取页面截图",
                                             "获取元素持久化定位信息",
                                             "列出标签页",
                                             "操作标签页",
                                             "查看当前 JS 弹窗",
                                             "接受弹窗",
                                             "取消弹窗",
                                             "列出浏览器下载记录",
                                             "查询单条下载记录",
                                             "等待下载完成",
                                             "点击与悬停类",
                                             "拖拽",
                                             "替换输入",
                                             "追加输入",
                                             "按键",
                                             "勾选状态",
                                             "下拉选择",
                                             "滚动",
                                             "按坐标点击",
                                             "指定坐标滚轮",
                                             "页面导航与新建标签页",
                                             "上传内容库素材",
                                             "等待页面条件",
                                             "获取脚本图结构与节点定义",
                                             "校验自动化脚本",
                                             "创建自动化脚本",
                                             "读取脚本详情",
                                             "更新脚本为新版本",
                                             "启动一次脚本执行",
                                             "查询运行记录列表",
                                             "查询单次运行详情与节点结果",
                                             "搜索内容库",
                                             "创建内容",
                                             "读取单条内容",
                                             "局部更新内容",
                                             "复制内容",
                                             "归档内容",
                                             "恢复已归档内容",
                                             "上传本机图片或视频到内容库"};
  // Order matters: the titles must appear in this exact sequence, not merely all be present.
  EXPECT_EQ(titles, expected);
  // One entry heading lists two routes for the same tool, joined with "、", and both must be
  // spelled out on that one line.
  EXPECT_NE(document.find("#### `POST /sessions/{sessionId}/stop`、`DELETE /sessions/{sessionId}` — "),
            std::string::npos);
}

// Every argument of every tool is described, except the browser target and
// the action, which the browser paths supply.
TEST(RestDocument, TablesCoverEveryToolArgument) {
  // Passing `fields` makes expansion record, for each tool, the field names its table rows list.
  DocumentedFields fields;
  ASSERT_TRUE(expand_document(document_template(), &fields).has_value());
  for (const auto& tool : protocol::tools()) {
    const std::string name = tool["name"];
    // Browser tools are recognised by name: the "browser_" prefix, plus get_element_locator. Their
    // path already supplies accountId or sessionId and the action, so those three are exempt.
    const bool browser = name.starts_with("browser_") || name == "get_element_locator";
    for (const auto& [property, schema] : tool["inputSchema"]["properties"].items()) {
      if (browser && (property == "accountId" || property == "sessionId" || property == "action")) continue;
      // On failure, the message names the tool and property as "tool.property".
      EXPECT_TRUE(fields[name].contains(property)) << name << "." << property;
    }
  }
}

// The entries of tab, dialog and download routes, whose actions take fewer
// members than their tools' schemas, list exactly the members their routes
// take.
TEST(RestDocument, BrowserOperationEntriesListWhatTheirRoutesTake) {
  const std::string& document = http_api_document().value();
  const std::vector<std::pair<std::string_view, std::string_view>> placeholders = {
      {"{target}", "accounts/a-1"}, {"{tabId}", "2"}, {"{op}", "select"}, {"{downloadId}", "7"}};
  std::istringstream in(document);
  std::optional<RestRoute> entry;
  std::set<std::string> listed;
  int entries = 0;
  // Compares the field names listed under the current entry with the members its route takes.
  // Entries that resolved to no route, or whose route has no payload_members list, are skipped and
  // not counted.
  auto check = [&] {
    if (!entry || !entry->payload_members) return;
    ++entries;
    const std::set<std::string> takes(entry->payload_members->begin(), entry->payload_members->end());
    EXPECT_EQ(listed, takes) << entry->tool << " " << entry->fixed_arguments.dump();
  };
  for (std::string line; std::getline(in, line);) {
    // Every heading closes the entry before it, so rows are never credited to the wrong entry,
    // even under a heading that is not an entry.
    if (line.starts_with("#")) {
      check();
      entry.reset();
      listed.clear();
      // If a heading holds both a "`GET " and a "`POST " route, the GET one is used.
      const auto start = line.find("`GET ") != std::string::npos ? line.find("`GET ") : line.find("`POST ");
      if (!line.starts_with("#### ") || start == std::string::npos) continue;
      const auto space = line.find(' ', start);
      // The method is the text between the opening backtick and the first space after it. The path
      // runs from that space to the closing backtick.
      std::string path = line.substr(space + 1, line.find('`', space) - space - 1);
      for (const auto& [placeholder, value] : placeholders) {
        if (auto at = path.find(placeholder); at != std::string::npos) path.replace(at, placeholder.size(), value);
      }
      // route() may find nothing; `entry` is then empty, and check() ignores this heading's rows.
      entry = route(path, line.substr(start + 1, space - start - 1));
    } else if (line.starts_with("| `")) {
      // A row "| `tabId` | ..." contributes "tabId", the text between "| `" and the next backtick.
      listed.insert(line.substr(3, line.find('`', 3) - 3));
    }
  }
  // The last entry has no later heading to close it, so it is checked here.
  check();
  EXPECT_EQ(entries, 8);  // the tab list and operations, three of dialogs, three of downloads
}

}  // namespace
}  // namespace desktop_mcp::api
