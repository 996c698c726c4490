#include "sync_protocol/records/sync_records.h"

#include <gtest/gtest.h>

#include "base/json/parse.h"

namespace qm::sync {
namespace {

const std::string kDigest(64, 'a');

enum class Record { Content, File, Saved, Filter, Clip };

// What a record's reader makes of the text, written back by its writer: "fail" when it does not read.
template <typename Read, typename Write>
std::string read_and_write(const json::Node& node, Read read, Write write) {
  auto record = read(node);
  if (!record) return "fail";
  std::string out;
  write(out, *record);
  return out;
}

std::string read_and_write(Record record, std::string_view text) {
  auto node = json::parse(text);
  if (!node) return "bad test text: " + node.error().text();
  switch (record) {
    case Record::Content: return read_and_write(*node, read_clip_content, write_clip_content);
    case Record::File: return read_and_write(*node, read_file_meta, write_file_meta);
    case Record::Saved: return read_and_write(*node, read_saved_state, write_saved_state);
    case Record::Filter: return read_and_write(*node, read_receive_filter, write_receive_filter);
    case Record::Clip: return read_and_write(*node, read_sync_clip, write_sync_clip);
  }
  return "unknown record";
}

std::string picture(std::string_view format_member) {
  return R"({"kind":"picture",)" + std::string(format_member) + R"("digest":")" + kDigest +
         R"(","bytes":10,"width":2,"height":3,"preview":"iVBO"})";
}

TEST(SyncRecords, ReadStrictlyAndWriteInTheirOneForm) {
  const std::string png_picture = picture("");
  struct Case {
    std::string what;
    Record record;
    std::string text;
    std::string written;  // or "fail"
  } cases[] = {
      // Contents: "kind" anywhere, once, exact; the kind's fields required; others ignored.
      {"text", Record::Content, R"({"kind":"text","text":"hello"})", R"({"kind":"text","text":"hello"})"},
      {"kind after its field", Record::Content, R"({"text":"x","kind":"text"})", R"({"kind":"text","text":"x"})"},
      {"unknown member dropped", Record::Content, R"({"kind":"text","text":"x","lang":"de"})",
       R"({"kind":"text","text":"x"})"},
      {"text without its text", Record::Content, R"({"kind":"text"})", "fail"},
      {"no kind", Record::Content, R"({"text":"x"})", "fail"},
      {"kind in capitals", Record::Content, R"({"kind":"Text","text":"x"})", "fail"},
      {"two kinds", Record::Content, R"({"kind":"text","text":"x","kind":"text"})", "fail"},
      {"kind null", Record::Content, R"({"kind":null,"text":"x"})", "fail"},
      {"kind as its number", Record::Content, R"({"kind":0,"text":"x"})", "fail"},
      {"content as an array", Record::Content, R"(["text","x"])", "fail"},
      {"content null", Record::Content, "null", "fail"},
      {"text twice", Record::Content, R"({"kind":"text","text":"x","text":"y"})", "fail"},
      {"text as a number", Record::Content, R"({"kind":"text","text":1})", "fail"},
      {"html", Record::Content, R"({"text":"b","html":"<b>b</b>","kind":"html"})",
       R"({"kind":"html","html":"<b>b</b>","text":"b"})"},
      {"html without its text", Record::Content, R"({"kind":"html","html":"b"})", "fail"},
      {"image", Record::Content, R"({"kind":"image","png":"iVBO"})", R"({"kind":"image","png":"iVBO"})"},
      {"tag is no tag member", Record::Content, R"({"kind":"image","png":"p","tag":"files"})",
       R"({"kind":"image","png":"p"})"},
      // Pictures: "png" by default and then not written; "jpeg" kept.
      {"picture without format", Record::Content, png_picture, png_picture},
      {"picture png written without format", Record::Content, picture(R"("format":"png",)"), png_picture},
      {"picture jpeg", Record::Content, picture(R"("format":"jpeg",)"), picture(R"("format":"jpeg",)")},
      {"picture gif", Record::Content, picture(R"("format":"gif",)"), "fail"},
      {"picture PNG", Record::Content, picture(R"("format":"PNG",)"), "fail"},
      {"picture format null", Record::Content, picture(R"("format":null,)"), "fail"},
      {"picture format as its number", Record::Content, picture(R"("format":1,)"), "fail"},
      {"picture format as a one-member object", Record::Content, picture(R"("format":{"jpeg":null},)"), "fail"},
      {"picture of no size", Record::Content,
       R"({"kind":"picture","digest":"d","bytes":0,"width":0,"height":0,"preview":""})",
       R"({"kind":"picture","digest":"d","bytes":0,"width":0,"height":0,"preview":""})"},
      {"picture width over u32", Record::Content,
       R"({"kind":"picture","digest":"d","bytes":0,"width":4294967296,"height":0,"preview":""})", "fail"},
      {"picture bytes at u64's top", Record::Content,
       R"({"kind":"picture","digest":"d","bytes":18446744073709551615,"width":4294967295,"height":0,"preview":""})",
       R"({"kind":"picture","digest":"d","bytes":18446744073709551615,"width":4294967295,"height":0,"preview":""})"},
      {"picture without preview", Record::Content,
       R"({"kind":"picture","digest":"d","bytes":0,"width":0,"height":0})", "fail"},
      {"files, none", Record::Content, R"({"kind":"files","tag":"t","files":[]})",
       R"({"kind":"files","tag":"t","files":[]})"},
      {"files", Record::Content, R"({"kind":"files","tag":"t","files":[{"name":"a"},{"name":"b","bytes":3,"digest":"d"}]})",
       R"({"kind":"files","tag":"t","files":[{"name":"a","bytes":null},{"name":"b","bytes":3,"digest":"d"}]})"},
      {"files null", Record::Content, R"({"kind":"files","tag":"t","files":null})", "fail"},
      {"files holding a bad file", Record::Content, R"({"kind":"files","tag":"t","files":[{"bytes":1}]})", "fail"},
      {"files without tag", Record::Content, R"({"kind":"files","files":[]})", "fail"},
      // Files: no size written as null, no digest left out.
      {"file with a name only", Record::File, R"({"name":"a.txt"})", R"({"name":"a.txt","bytes":null})"},
      {"file with nulls", Record::File, R"({"digest":null,"bytes":null,"name":"a.txt"})",
       R"({"name":"a.txt","bytes":null})"},
      {"file negative size", Record::File, R"({"name":"a","bytes":-1})", "fail"},
      {"file without name", Record::File, R"({"bytes":1})", "fail"},
      // Saved states: template always written, title only when there is one.
      {"saved state", Record::Saved, R"({"key":"k","pinned":true,"order":-3,"title":"T","template":true})",
       R"({"key":"k","pinned":true,"order":-3,"title":"T","template":true})"},
      {"saved without template", Record::Saved, R"({"key":"k","pinned":false,"order":0})",
       R"({"key":"k","pinned":false,"order":0,"template":false})"},
      {"saved template null", Record::Saved, R"({"key":"k","pinned":false,"order":0,"template":null})", "fail"},
      {"saved title null", Record::Saved, R"({"key":"k","pinned":false,"order":0,"title":null})",
       R"({"key":"k","pinned":false,"order":0,"template":false})"},
      {"saved pinned null", Record::Saved, R"({"key":"k","pinned":null,"order":0})", "fail"},
      {"saved order 1.0", Record::Saved, R"({"key":"k","pinned":false,"order":1.0})", "fail"},
      {"saved as an array", Record::Saved, R"(["k",false,0])", "fail"},
      // Filters: always whole; days an exact u32.
      {"filter", Record::Filter, R"({"masked":true,"savedOnly":false,"days":7})",
       R"({"days":7,"savedOnly":false,"masked":true})"},
      {"days at u32's top", Record::Filter, R"({"days":4294967295,"savedOnly":true,"masked":false})",
       R"({"days":4294967295,"savedOnly":true,"masked":false})"},
      {"days over u32", Record::Filter, R"({"days":4294967296,"savedOnly":true,"masked":false})", "fail"},
      {"days negative", Record::Filter, R"({"days":-1,"savedOnly":true,"masked":false})", "fail"},
      {"days with a fraction", Record::Filter, R"({"days":7.0,"savedOnly":true,"masked":false})", "fail"},
      {"days with an exponent", Record::Filter, R"({"days":1e1,"savedOnly":true,"masked":false})", "fail"},
      {"days of 400 digits", Record::Filter, R"({"days":)" + std::string(400, '9') + R"(,"savedOnly":true,"masked":false})",
       "fail"},
      {"filter without masked", Record::Filter, R"({"days":7,"savedOnly":true})", "fail"},
      // Clips: sentAs only when there is one; copiedAt an exact i64.
      {"clip", Record::Clip, R"({"key":"k","origin":"o","copiedAt":-1,"content":{"kind":"text","text":"x"}})",
       R"({"key":"k","origin":"o","copiedAt":-1,"content":{"kind":"text","text":"x"}})"},
      {"clip sentAs null", Record::Clip,
       R"({"key":"k","origin":"o","copiedAt":1,"content":{"kind":"text","text":"x"},"sentAs":null})",
       R"({"key":"k","origin":"o","copiedAt":1,"content":{"kind":"text","text":"x"}})"},
      {"clip sentAs", Record::Clip,
       R"({"sentAs":"s","key":"k","origin":"o","copiedAt":1,"content":{"kind":"text","text":"x"}})",
       R"({"key":"k","origin":"o","copiedAt":1,"content":{"kind":"text","text":"x"},"sentAs":"s"})"},
      {"copiedAt at i64's bottom", Record::Clip,
       R"({"key":"k","origin":"o","copiedAt":-9223372036854775808,"content":{"kind":"text","text":"x"}})",
       R"({"key":"k","origin":"o","copiedAt":-9223372036854775808,"content":{"kind":"text","text":"x"}})"},
      {"copiedAt over i64", Record::Clip,
       R"({"key":"k","origin":"o","copiedAt":9223372036854775808,"content":{"kind":"text","text":"x"}})", "fail"},
      {"clip content null", Record::Clip, R"({"key":"k","origin":"o","copiedAt":1,"content":null})", "fail"},
      {"clip without origin", Record::Clip, R"({"key":"k","copiedAt":1,"content":{"kind":"text","text":"x"}})",
       "fail"},
      {"clip with a bad content", Record::Clip,
       R"({"key":"k","origin":"o","copiedAt":1,"content":{"kind":"html","html":"b"}})", "fail"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_and_write(c.record, c.text), c.written) << c.what << ": " << c.text;
}

TEST(SyncRecords, ContentKindTags) {
  const std::pair<ClipContent, std::string_view> cases[] = {
      {TextContent{}, "text"}, {HtmlContent{}, "html"}, {ImageContent{}, "image"},
      {PictureContent{}, "picture"}, {FilesContent{}, "files"},
  };
  for (const auto& [content, tag] : cases) EXPECT_EQ(content_kind_tag(content), tag);
}

}  // namespace
}  // namespace qm::sync
