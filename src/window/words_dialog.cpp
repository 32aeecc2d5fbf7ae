#include "window/words_dialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "app/phrases.h"
#include "window/language.h"

namespace runline {

QValidator::State MessageValidator::validate(QString& input, int&) const {
  if (input.isEmpty()) return Intermediate;  // nothing typed yet
  try {
    MessageBytes(input.toStdString());
    refusal_.clear();
    return Acceptable;
  } catch (const MessageError& e) {
    refusal_ = Said(e.what());
    return Invalid;
  }
}

WordsDialog::WordsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Your own words"));
  auto* layout = new QVBoxLayout(this);
  auto* prompt = new QLabel(
      tr("Words on the sign: 1 to %1 characters (Latin, Cyrillic, digits, signs):").arg(kMessageMax), this);
  prompt->setWordWrap(true);
  field_ = new QLineEdit(this);
  validator_ = new MessageValidator(this);
  field_->setValidator(validator_);
  prompt->setBuddy(field_);
  reason_ = new QLabel(this);
  reason_->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(this);
  show_ = buttons->addButton(tr("Show"), QDialogButtonBox::AcceptRole);
  buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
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
