// A person's text (a value, a file's path) as a message quotes it: between
// single quotes, each control character (C0, DEL, C1) and each byte that is
// not UTF-8 shown as '?', so that a message stays one line and no escape
// sequence of a path's reaches the person's terminal.
#pragma once

#include <string>
#include <string_view>

namespace runline {

std::string Quoted(std::string_view text);

}  // namespace runline
