// The serial ports present, for the board dialog's list: the terminals the
// kernel lists under /sys/class/tty that sit on a device (a USB adapter, a
// board's own USB), with the USB product's name where it has one.
#pragma once

#include <string>
#include <vector>

namespace runline {

struct SerialPortInfo {
  std::string path;     // "/dev/ttyUSB0"
  std::string product;  // "USB2.0-Serial"; "" when the device names none
};

// In the order of their names; `sysTty` stands for /sys/class/tty and
// `dev` for /dev (a test gives folders of its own).
std::vector<SerialPortInfo> SerialPortsPresent(const std::string& sysTty = "/sys/class/tty",
                                               const std::string& dev = "/dev");

}  // namespace runline
