// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/voice_range_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>

VoiceRangeDialog::VoiceRangeDialog(tonestaff::sound::VoiceRange current, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Voice range"));
  auto* form = new QFormLayout(this);
  // The current bounds are rounded to whole Hz. For example, 219.6 becomes 220.
  auto spin = [&](double value, const QString& name) {
    auto* box = new QSpinBox(this);
    box->setObjectName(name);
    // Wider than the parser allows, so a value out of range is explained
    // below rather than silently clamped.
    box->setRange(1, 9999);
    box->setSuffix(tr(" Hz"));
    box->setValue(static_cast<int>(std::lround(value)));
    // The value is set before this connection. check reads buttons_, which does not exist yet at
    // that point.
    connect(box, &QSpinBox::valueChanged, this, &VoiceRangeDialog::check);
    return box;
  };
  low_ = spin(current.low, QStringLiteral("voiceLow"));
  high_ = spin(current.high, QStringLiteral("voiceHigh"));
  form->addRow(tr("&Lowest pitch:"), low_);
  form->addRow(tr("&Highest pitch:"), high_);
  problem_ = new QLabel(tr("The lowest pitch must be below the highest, both from %1 to %2 Hz.")
                            .arg(tonestaff::sound::kLowestVoiceHz)
                            .arg(tonestaff::sound::kHighestVoiceHz),
                        this);
  problem_->setObjectName(QStringLiteral("voiceProblem"));
  problem_->setWordWrap(true);
  // At least about 40 characters wide, so the wrapped rule keeps a steady size.
  problem_->setMinimumWidth(problem_->fontMetrics().averageCharWidth() * 40);
  form->addRow(problem_);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons_);
  // The first check sets the Ok button and the rule's colour for the starting values.
  check();
}

// The boxes become text such as "100:220", and the command line's parser decides whether it is a
// range. If it rejects the text, the result is empty.
std::optional<tonestaff::sound::VoiceRange> VoiceRangeDialog::range() const {
  const std::string text = std::to_string(low_->value()) + ":" + std::to_string(high_->value());
  return tonestaff::sound::ParseVoiceRange(text);
}

void VoiceRangeDialog::check() {
  const bool ok = range().has_value();
  // Ok stays disabled while the range is invalid, so the dialog is accepted only with a range.
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(ok);
  // The rule stays in view, so the dialog does not change size; it turns
  // red while the boxes break it.
  problem_->setStyleSheet(ok ? QString() : QStringLiteral("color: #c01c28"));
}
