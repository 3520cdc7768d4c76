// SPDX-License-Identifier: GPL-3.0-or-later
// The voice range in Hz, asked for by the Sound menu: two spin boxes read by
// the same parser as the command line's --voice, so both accept the same.
#pragma once

#include <QDialog>
#include <optional>

#include "sound/sound.h"

class QDialogButtonBox;
class QLabel;
class QSpinBox;

class VoiceRangeDialog : public QDialog {
  Q_OBJECT

 public:
  VoiceRangeDialog(tonestaff::sound::VoiceRange current, QWidget* parent);

  // The range the boxes give, if it is one.
  std::optional<tonestaff::sound::VoiceRange> range() const;

 private:
  void check();

  QSpinBox* low_ = nullptr;
  QSpinBox* high_ = nullptr;
  QLabel* problem_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};
