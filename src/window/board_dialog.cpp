#include "window/board_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMetaObject>
#include <QVBoxLayout>

#include "board/board_image.h"
#include "cli/upload.h"
#include "window/language.h"
#include "window/serial_ports.h"

namespace runline {

namespace {

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::span<const std::uint8_t> BytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

QComboBox* WordsBox(QWidget* parent, const QStringList& words, int current) {
  auto* box = new QComboBox(parent);
  box->addItems(words);
  box->setCurrentIndex(current);
  return box;
}

QSpinBox* NumberBox(QWidget* parent, int min, int max, int value) {
  auto* box = new QSpinBox(parent);
  box->setRange(min, max);
  box->setValue(value);
  return box;
}

}  // namespace

BoardDialog::BoardDialog(QWidget* parent, std::string packedShow)
    : QDialog(parent), packedShow_(std::move(packedShow)) {
  WindowLanguage();  // its texts are tr()'s: the translator is in place first
  setWindowTitle(tr("Write to the board"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  board_ = new QComboBox(this);
  for (const board::Board& b : board::Boards()) board_->addItem(Text(b.title), Text(b.name));
  form->addRow(tr("Board:"), board_);
  port_ = new QComboBox(this);
  port_->setEditable(true);  // a port the list does not show can be typed
  port_->setInsertPolicy(QComboBox::NoInsert);
  FillPorts();
  form->addRow(tr("Port:"), port_);
  AddSettings(form);
  layout->addLayout(form);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 1);
  bar_->setValue(0);
  result_ = new QLabel(this);
  result_->setWordWrap(true);
  result_->setTextFormat(Qt::PlainText);
  result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(bar_);
  layout->addWidget(result_);
  auto* buttons = new QDialogButtonBox(this);
  write_ = buttons->addButton(tr("Write"), QDialogButtonBox::AcceptRole);
  pattern_ = buttons->addButton(tr("Test pattern"), QDialogButtonBox::ActionRole);
  cancel_ = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
  write_->setDefault(true);
  layout->addWidget(buttons);
  connect(write_, &QPushButton::clicked, this, [this] { Start(false); });
  connect(pattern_, &QPushButton::clicked, this, [this] { Start(true); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

BoardDialog::~BoardDialog() {
  cancelled_ = true;
  Join();  // what it posted is dropped with the dialog
}

void BoardDialog::AddSettings(QFormLayout* form) {
  const board::SignSettings defaults;
  module_ = new QComboBox(this);
  for (const board::ModulePreset& m : board::ModulePresets()) module_->addItem(Text(m.name));
  module_->setCurrentText(Text(defaults.module));
  form->addRow(tr("Modules:"), module_);
  modules_ = NumberBox(this, 1, board::kMaxModules, defaults.modules);
  form->addRow(tr("Number of modules:"), modules_);
  // In the order of board::Entry and board::Window.
  entry_ = WordsBox(this, {tr("left"), tr("right")}, static_cast<int>(defaults.entry));
  form->addRow(tr("Data in:"), entry_);
  window_ = WordsBox(this, {tr("left"), tr("centre"), tr("right")}, static_cast<int>(defaults.window));
  form->addRow(tr("Window:"), window_);
  intensity_ = NumberBox(this, 0, board::kMaxIntensity, defaults.intensity);
  form->addRow(tr("Brightness:"), intensity_);
}

void BoardDialog::FillPorts() {
  for (const SerialPortInfo& p : SerialPortsPresent()) {
    const QString path = QString::fromStdString(p.path);
    port_->addItem(p.product.empty() ? path : path + " (" + QString::fromStdString(p.product) + ")", path);
  }
}

const board::Board& BoardDialog::ChosenBoard() const {
  return *board::FindBoard(board_->currentData().toString().toStdString());
}

board::SignSettings BoardDialog::Settings() const {
  board::SignSettings s = board::WithModule({}, *board::ModuleOfName(module_->currentText().toStdString()));
  s.modules = modules_->value();
  s.entry = static_cast<board::Entry>(entry_->currentIndex());
  s.window = static_cast<board::Window>(window_->currentIndex());
  s.intensity = intensity_->value();
  return s;
}

QString BoardDialog::PortPath() const {
  const QString typed = port_->currentText().trimmed();
  const int listed = port_->findText(typed);
  return listed >= 0 ? port_->itemData(listed).toString() : typed;
}

void BoardDialog::Start(bool pattern) {
  if (writing_) return;
  Join();
  const std::string port = PortPath().toStdString();
  if (port.empty()) return Finished(false, tr("Choose the board's port or type its path."));
  const board::Board& b = ChosenBoard();
  std::vector<std::uint8_t> image;
  try {
    image = pattern ? board::BoardImageForPattern(b, Settings())
                    : board::BoardImage(b, Settings(), BytesOf(packedShow_));
  } catch (const board::BoardImageError& e) {
    return Finished(false, tr("Not written: ") + Said(e.what()));
  }
  SetWriting(true);
  result_->clear();
  bar_->setRange(0, 0);  // busy until the bootloader answers
  cancelled_ = false;
  worker_ = std::thread([this, &b, port, image = std::move(image)] { Run(b, port, image); });
}

// On the worker: the write, its progress and its end handed to the GUI
// thread, which alone touches the widgets.
void BoardDialog::Run(const board::Board& b, const std::string& port,
                      const std::vector<std::uint8_t>& image) {
  auto post = [this](auto f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); };
  try {
    const cli::UploadReport r = cli::UploadToBoard(
        port, b, image, [&](const board::Progress& p) { post([this, p] { ShowProgress(p); }); }, &cancelled_);
    const QString done = tr("Written and verified: ") + QString::number(r.bytes) + " B, " +
                         QString::fromStdString(board::ChipOfSignature(r.signature)) + ", " +
                         QString::number(static_cast<double>(r.milliseconds) / 1000, 'f', 1) + " s";
    post([this, done] { Finished(true, done); });
  } catch (const std::exception& e) {
    post([this, why = std::string(e.what())] {
      Finished(false, cancelled_
                          ? tr("Write cancelled; the board waits in its bootloader and can be written again.")
                          : tr("Not written: ") + Said(why));
    });
  }
}

void BoardDialog::ShowProgress(const board::Progress& p) {
  const QString phase = p.phase == board::Phase::kConnecting  ? tr("Reaching the board's bootloader…")
                        : p.phase == board::Phase::kVerifying ? tr("Verifying…")
                                                              : tr("Writing…");
  bar_->setFormat(phase + " %p%");
  if (p.phase == board::Phase::kConnecting || p.bytesTotal == 0) return bar_->setRange(0, 0);
  bar_->setRange(0, static_cast<int>(p.bytesTotal));
  bar_->setValue(static_cast<int>(p.bytesDone));
}

void BoardDialog::Finished(bool ok, const QString& text) {
  Join();
  SetWriting(false);
  bar_->setRange(0, 1);
  bar_->setValue(ok ? 1 : 0);
  bar_->setFormat(ok ? "%p%" : "");
  result_->setText(text);
  succeeded_ = ok;
}

void BoardDialog::SetWriting(bool writing) {
  writing_ = writing;
  for (QWidget* w : std::initializer_list<QWidget*>{board_, port_, module_, modules_, entry_, window_,
                                                    intensity_, write_, pattern_})
    w->setEnabled(!writing);
  cancel_->setEnabled(true);
  cancel_->setText(writing ? tr("Cancel") : tr("Close"));
}

void BoardDialog::Join() {
  if (worker_.joinable()) worker_.join();
}

void BoardDialog::reject() {
  if (!writing_) return QDialog::reject();
  cancelled_ = true;  // the worker stops at its next step and says so
  cancel_->setEnabled(false);
}

}  // namespace runline
