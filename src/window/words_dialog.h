// The window's dialog for a person's own words: a field that refuses, as the
// person types, what the sign's font cannot draw, and says why.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>
#include <string>

namespace runline {

// Accepts what the sign can show (app/phrases.h); remembers why it refused.
class MessageValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
  const QString& LastRefusal() const { return refusal_; }

 private:
  mutable QString refusal_;
};

class WordsDialog : public QDialog {
  Q_DECLARE_TR_FUNCTIONS(WordsDialog)

 public:
  explicit WordsDialog(QWidget* parent);
  QLineEdit* Field() const { return field_; }
  QLabel* Reason() const { return reason_; }
  QPushButton* ShowButton() const { return show_; }
  // The message as typed, UTF-8.
  std::string Message() const { return field_->text().toStdString(); }

 private:
  void Check();

  QLineEdit* field_;
  QLabel* reason_;
  QPushButton* show_;
  MessageValidator* validator_;
};

}  // namespace runline
