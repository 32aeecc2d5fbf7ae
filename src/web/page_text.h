// The page template's texts: every marker "{{name}}" of the template takes
// its part, escaped for where the marker stands. Outside a <script> element
// that is HTML (an element's text, or an attribute in double quotes); inside
// one it is the inside of a JavaScript string literal ("...", '...' or a
// template literal), where an HTML entity would show as itself and a quote,
// a backslash or a line end would break the page's script.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace runline {

// Text as HTML: &, <, > and " as entities.
std::string HtmlText(std::string_view text);

// Text as the inside of a JavaScript string literal in a <script>: the
// quotes, the backslash, "$" (of "${"), control characters and the line
// ends JavaScript has (U+2028 and U+2029 too) as escapes, and "<" as \x3C,
// so that no "</script" or "<!--" in it ends or bends the element.
std::string ScriptText(std::string_view text);

struct PagePart {
  enum class Kind {
    kText,      // a caption: escaped for where each marker stands
    kVerbatim,  // markup, style or a number made for its one place: as it is
  };
  std::string_view marker;  // "{{caption}}"
  std::string text;
  Kind kind = Kind::kText;
};

// The template with every marker replaced by its part; `script`: the whole
// template is script (a file of the page's script alone). Markers of no
// part stay as they are. std::invalid_argument names a part whose marker
// the template lacks.
std::string FilledPage(std::string_view page, std::span<const PagePart> parts, bool script = false);

}  // namespace runline
