#include "window/serial_ports.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace runline {

namespace {

namespace fs = std::filesystem;

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The USB product above the terminal's device: a ttyUSB's device is the
// adapter's interface's child, a ttyACM's the interface itself; the
// product is on the USB device a level or two higher.
std::string ProductOf(const fs::path& device) {
  std::error_code error;
  fs::path at = fs::canonical(device, error);
  for (int up = 0; !error && up < 4 && at.has_relative_path(); ++up, at = at.parent_path()) {
    std::error_code missing;
    if (fs::is_regular_file(at / "product", missing)) return FirstLine(at / "product");
  }
  return "";
}

// The old PC ports (ttyS) are listed by the kernel whether or not a UART is
// there; a platform device with no product is one of them, or a board's
// console.
bool IsListed(const fs::path& entry, const std::string& product) {
  std::error_code error;
  if (!fs::exists(entry / "device", error)) return false;  // virtual: consoles, ptys
  const std::string subsystem = fs::canonical(entry / "device" / "subsystem", error).filename().string();
  return error || subsystem != "platform" || !product.empty();
}

}  // namespace

std::vector<SerialPortInfo> SerialPortsPresent(const std::string& sysTty, const std::string& dev) {
  std::vector<SerialPortInfo> ports;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(sysTty, error)) {
    const std::string product = ProductOf(entry.path() / "device");
    if (!IsListed(entry.path(), product)) continue;
    ports.push_back({(fs::path(dev) / entry.path().filename()).string(), product});
  }
  std::sort(ports.begin(), ports.end(),
            [](const SerialPortInfo& a, const SerialPortInfo& b) { return a.path < b.path; });
  return ports;
}

}  // namespace runline
