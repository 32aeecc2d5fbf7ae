// The page's captions where the template puts them: HTML outside the
// script, the inside of a string literal within it. A caption with every
// character that would break either must come through as itself.
#include "web/page_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace runline {
namespace {

// A backslash, a line end, each quote, "${", a script's end and a comment's
// start, an ampersand, JavaScript's other two line ends, and Cyrillic.
const std::string kNasty = "a\\b\n\"q\" 'r' `t` ${x} </script><!-- & \u2028\u2029 Ё";

TEST(PageText, ACaptionIsEscapedForWhereItStands) {
  const std::vector<PagePart> parts = {{"{{c}}", kNasty},
                                       {"{{n}}", "<b>65536</b>", PagePart::Kind::kVerbatim}};
  const std::string page = FilledPage(
      "<title>{{c}}</title><p title=\"{{c}}\">{{n}}</p>\n"
      "<script>const a = \"{{c}}\", b = '{{c}}', t = `{{c}}${1}`, n = {{n}};</script>\n"
      "<p>{{c}} {{other}}</p>",
      parts);
  const std::string html = "a\\b\n&quot;q&quot; 'r' `t` ${x} &lt;/script&gt;&lt;!-- &amp; \u2028\u2029 Ё";
  const std::string script = R"(a\\b\n\"q\" \'r\' \`t\` \${x} \x3C/script>\x3C!-- & \u2028\u2029 Ё)";
  EXPECT_EQ("<title>" + html + "</title><p title=\"" + html + "\"><b>65536</b></p>\n<script>const a = \"" +
                script + "\", b = '" + script + "', t = `" + script +
                "${1}`, n = <b>65536</b>;</script>\n<p>" + html + " {{other}}</p>",
            page);
  // Whatever the escapes, the script is one line and one element.
  const std::size_t start = page.find("<script>");
  const std::string inside = page.substr(start, page.find("</script>") - start);
  for (const char* breaker : {"\n", "\r", "\u2028", "\u2029", "<!--", "</script"})
    EXPECT_EQ(std::string::npos, inside.find(breaker)) << breaker;
  EXPECT_EQ(page.find("</script"), page.rfind("</script"));
}

TEST(PageText, AScriptFileTakesItsCaptionsAsScriptAndEveryPartMustHaveItsMarker) {
  const std::vector<PagePart> parts = {{"{{c}}", "\"<\""}};
  EXPECT_EQ(R"(f("\"\x3C\"");)", FilledPage(R"(f("{{c}}");)", parts, true));
  EXPECT_EQ(R"(f("&quot;&lt;&quot;");)", FilledPage(R"(f("{{c}}");)", parts));
  try {
    FilledPage("<p>{{d}}</p>", parts);
    ADD_FAILURE() << "a part without its marker was taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ("the template has no {{c}}", e.what());
  }
}

}  // namespace
}  // namespace runline
