#include "live/url.h"

#include <cctype>

#include "live/protocols.h"

namespace runline::live {

std::string LiveTarget::Describe() const {
  std::string out = std::string(protocol ? protocol->scheme : "") + "://";
  // A device's path is a person's text: quoted, so that its control
  // characters never reach the terminal.
  if (!device.empty()) return Quoted(out + device);
  if (host.find(':') != std::string::npos) {
    out += "[" + host + "]";
  } else {
    out += host;
  }
  return out + ":" + std::to_string(port);
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

std::vector<UrlOption> UrlOptions(std::string_view query) {
  std::vector<UrlOption> options;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t eq = item.find('=');
    options.push_back(
        {item, item.substr(0, eq), eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1)});
  }
  return options;
}

}  // namespace runline::live
