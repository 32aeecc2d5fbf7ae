#include "window/words_dialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "app/captions.h"
#include "app/phrases.h"

namespace runline {

namespace {
QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
}  // namespace

QValidator::State MessageValidator::validate(QString& input, int&) const {
  if (input.isEmpty()) return Intermediate;  // nothing typed yet
  try {
    MessageBytes(input.toStdString());
    refusal_.clear();
    return Acceptable;
  } catch (const MessageError& e) {
    refusal_ = QString::fromUtf8(e.what());
    return Invalid;
  }
}

WordsDialog::WordsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Text(kWordsTitle));
  auto* layout = new QVBoxLayout(this);
  auto* prompt = new QLabel(Text(kWordsPrompt), this);
  prompt->setWordWrap(true);
  field_ = new QLineEdit(this);
  validator_ = new MessageValidator(this);
  field_->setValidator(validator_);
  prompt->setBuddy(field_);
  reason_ = new QLabel(this);
  reason_->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(this);
  show_ = buttons->addButton(Text(kWordsShowButton), QDialogButtonBox::AcceptRole);
  buttons->addButton(Text(kWordsCancelButton), QDialogButtonBox::RejectRole);
  show_->setDefault(true);
  layout->addWidget(prompt);
  layout->addWidget(field_);
  layout->addWidget(reason_);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A refused keystroke leaves the field as it was and says why.
  connect(field_, &QLineEdit::inputRejected, this, [this] { reason_->setText(validator_->LastRefusal()); });
  connect(field_, &QLineEdit::textChanged, this, [this] { Check(); });
  Check();
}

void WordsDialog::Check() {
  show_->setEnabled(field_->hasAcceptableInput());
  if (field_->hasAcceptableInput()) reason_->clear();
}

}  // namespace runline
