// "Write to the board…": the show, with the sign's settings, written to a
// board through its own bootloader, as runline-export --upload writes it.
// The board, its port (the serial ports present, or a path typed), the
// settings, a progress bar and "Cancel"; "Test pattern" writes the test
// pattern in place of the show. Its texts are the window's own (tr()), in
// its language. The write runs on a worker thread; the dialog only shows
// where it is and how it ended.
#pragma once

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "board/boards.h"
#include "board/sign_settings.h"
#include "board/uploader.h"

namespace runline {

class BoardDialog : public QDialog {
  Q_DECLARE_TR_FUNCTIONS(BoardDialog)

 public:
  // `packedShow`: the show as the players take it, made from the window's
  // show when the dialog was opened.
  BoardDialog(QWidget* parent, std::string packedShow);
  // A write under way is cancelled and waited for.
  ~BoardDialog() override;

  QComboBox* BoardBox() const { return board_; }
  QComboBox* PortBox() const { return port_; }
  QComboBox* ModuleBox() const { return module_; }
  QSpinBox* ModulesBox() const { return modules_; }
  QComboBox* EntryBox() const { return entry_; }
  QComboBox* WindowBox() const { return window_; }
  QSpinBox* IntensityBox() const { return intensity_; }
  QPushButton* WriteButton() const { return write_; }
  QPushButton* PatternButton() const { return pattern_; }
  QPushButton* CancelButton() const { return cancel_; }
  QProgressBar* Bar() const { return bar_; }
  QLabel* Result() const { return result_; }

  const board::Board& ChosenBoard() const;
  board::SignSettings Settings() const;
  // The port's path: the listed port chosen, or the text typed.
  QString PortPath() const;
  // A write is under way; how the last one ended.
  bool Writing() const { return writing_; }
  bool Succeeded() const { return succeeded_; }

  // Writes the show (or the test pattern) as the dialog is set: what the
  // buttons do.
  void Start(bool pattern);

 protected:
  // "Отмена" or Escape: cancels a write under way, else closes.
  void reject() override;

 private:
  void AddSettings(QFormLayout* form);
  void FillPorts();
  void Run(const board::Board& board, const std::string& port, const std::vector<std::uint8_t>& image);
  void ShowProgress(const board::Progress& p);
  void Finished(bool ok, const QString& text);
  void SetWriting(bool writing);
  void Join();

  std::string packedShow_;
  QComboBox* board_;
  QComboBox* port_;
  QComboBox* module_;
  QSpinBox* modules_;
  QComboBox* entry_;
  QComboBox* window_;
  QSpinBox* intensity_;
  QPushButton* write_;
  QPushButton* pattern_;
  QPushButton* cancel_;
  QProgressBar* bar_;
  QLabel* result_;
  std::thread worker_;
  std::atomic<bool> cancelled_{false};
  bool writing_ = false;
  bool succeeded_ = false;
};

}  // namespace runline
