// A board's serial port, the one way this program opens a terminal device.
//
// Open checks the device before it opens it: the path is resolved (a link
// to a port is fine), and anything but a terminal's character device is
// refused unopened, since opening some devices does something (a watchdog's
// arms a reboot). The person's own terminal (/dev/tty, the console, the
// virtual consoles, this process's controlling terminal) is refused too.
// The port is then taken exclusively (a lock, which stops a second sender
// of ours even as root, and TIOCEXCL for other programs), set raw 8N1 at
// the rate asked for, and given back as it was found when closed.
//
// Every message names the path quoted (base/quoted.h): a path's control
// characters never reach the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

struct termios;

namespace runline::live {

// One line for a person, naming the port's path quoted. `error()`: the
// errno behind it, 0 when there is none (a refusal of what the path is).
class SerialPortError : public std::runtime_error {
 public:
  explicit SerialPortError(const std::string& what, int error = 0)
      : std::runtime_error(what), error_(error) {}
  int error() const { return error_; }
  // The port went away (unplugged, its far end closed): EIO, ENXIO, ENODEV
  // or a hang-up. Nothing more will go through it.
  bool Gone() const;

 private:
  int error_;
};

// The checks Open makes before it opens `path`, and nothing opened: a
// SerialPortError as Open would throw for a path that is no serial port
// (error() 0) or cannot be reached. Opening a board's port may reset it.
void CheckSerialPortPath(std::string_view path);

class SerialPort {
 public:
  // The rates Open and SetBaud take; the port may make fewer of them.
  static constexpr int kMinBaud = 300;
  static constexpr int kMaxBaud = 4'000'000;

  // Checks the device, opens it read-write and sets it raw at `baud`:
  // SerialPortError otherwise, nothing opened that is not a terminal.
  static SerialPort Open(std::string_view path, int baud);

  SerialPort(SerialPort&& other) noexcept;
  SerialPort& operator=(SerialPort&& other) noexcept;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  // Close().
  ~SerialPort();

  // Any rate from kMinBaud to kMaxBaud the port can make: the terminal's
  // named rates where one is, else the kernel's arbitrary rate. A rate the
  // driver refuses, or makes more than 3 % off, is a SerialPortError.
  void SetBaud(int baud);
  // The rate the port is set to, as the kernel reads it back.
  int Baud() const;

  // Drives DTR and RTS (true: asserted, the pin low; the boards' auto-reset
  // pulls reset while DTR is asserted). False where the port has no modem
  // lines (a pseudo-terminal); the caller carries on.
  bool SetLines(bool dtr, bool rts);

  // All of `bytes`, waiting for the port at most the time they take on the
  // wire and a second more: SerialPortError when it does not take them.
  void Write(std::span<const std::uint8_t> bytes);
  // What the port's buffer takes now, without waiting (0 when full); for
  // the live output, which drops a frame rather than wait. SerialPortError
  // when the port failed (Gone() when it went away).
  std::size_t WriteSome(std::span<const std::uint8_t> bytes);
  // Waits until what was written has left, at most `timeoutMs`; false when
  // it had not.
  bool Drain(int timeoutMs);
  // Up to `into.size()` bytes, whatever has come within `timeoutMs` (0: only
  // what is there); 0 when nothing came. SerialPortError when the port
  // failed or went away.
  std::size_t Read(std::span<std::uint8_t> into, int timeoutMs);
  // Forgets what came and was not read yet.
  void DiscardInput();

  // Gives the port back: the settings it had at Open restored (after what
  // was written has left, waited for a bounded time), the exclusive hold
  // released, closed. Later calls do nothing. For the 1200-baud touch, drop
  // DTR with SetLines before closing: Close sets the old rate back first.
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The path as given to Open, and as messages name it: quoted.
  const std::string& path() const { return path_; }
  std::string QuotedPath() const;

 private:
  SerialPort(std::string path, int fd);
  void MakeRaw();
  [[noreturn]] void Fail(const std::string& doing, int error) const;

  std::string path_;
  int fd_ = -1;
  int baud_ = 0;
  std::unique_ptr<termios> saved_;  // the terminal's settings at Open
  bool exclusive_ = false;          // TIOCEXCL is ours to clear
};

}  // namespace runline::live
