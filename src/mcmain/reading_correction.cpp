// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/reading_correction.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "engine/reading/annotate.h"
#include "engine/text/cp950.h"
#include "mcmain/feature_host.h"
#include "mcmain/reading_choice.h"

namespace {

QString FromBig5(std::string_view big5) { return QString::fromStdString(tonestaff::Cp950ToUtf8(big5)); }

// Every reading the tables list for a character, each once, the default first.
std::vector<tonestaff::UserSyllable> TableReadings(const tonestaff::Tables& tables, std::string_view ch) {
  std::vector<tonestaff::UserSyllable> out;
  const tonestaff::RowList& rows = tables.DanziList();
  // A character's rows are taken to run one after another from FirstReadingRow, so the scan stops
  // at the first row of another character. A letters-and-tone pair already seen is skipped, and so
  // is a row with empty letters. The first appearance keeps its place, so the table's default
  // reading stays first.
  if (const auto first = tables.FirstReadingRow(ch)) {
    for (std::size_t row = *first; row < rows.size(); ++row) {
      const auto parts = tonestaff::SplitReadingRow(rows[row]);
      if (parts.ch != ch) break;
      tonestaff::UserSyllable s{tonestaff::PinyinLetters(parts.pinyin), tonestaff::ToneCode(parts.mark)};
      const bool known = std::any_of(out.begin(), out.end(), [&](const auto& o) { return o.letters == s.letters && o.tone == s.tone; });
      if (!known && !s.letters.empty()) out.push_back(std::move(s));
    }
  }
  return out;
}

bool WriteWhole(const QString& path, const QByteArray& bytes, QString* error) {
  // The folder is made first so that the very first save can succeed. QSaveFile replaces the
  // target only on commit, so a failed open, a short write or a failed commit leaves the old file
  // as it was, and the reason goes to `error`.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace

ReadingCorrection::ReadingCorrection(FeatureHost& host, std::function<void()> reread)
    : QObject(&host), host_(host), reread_(std::move(reread)) {
  QAction* edit = host_.fileMenu()->addAction(tr("Edit my word list…"));
  edit->setObjectName(QStringLiteral("actionEditWordList"));
  connect(edit, &QAction::triggered, this, &ReadingCorrection::EditList);
}

QString ReadingCorrection::ListPath() { return QString::fromStdString(tonestaff::DefaultWordListPath().string()); }

void ReadingCorrection::Reload() {
  QStringList problems;
  auto words = ReadWordListFile(ListPath(), &problems);
  // If the list cannot be opened, the window gets an empty list rather than null. The line is
  // re-read before any skipped-lines message goes out, and %n picks the plural from the count of
  // bad lines.
  host_.setUserWords(words ? words : std::make_shared<const tonestaff::UserWords>());
  if (reread_) reread_();
  if (!problems.isEmpty()) {
    host_.showStatus(tr("Word list: %n line(s) skipped: %1", "", static_cast<int>(problems.size())).arg(problems.join(QStringLiteral("; "))));
  }
}

void ReadingCorrection::ShowMenu(const QPoint& global, const QString& readingsText,
                                 std::vector<tonestaff::CharReading> word, std::size_t index) {
  // Only one menu is open at a time. WA_DeleteOnClose deletes it when it closes, and the QPointer
  // then reads null, so a closed menu is never touched again.
  if (menu_) menu_->close();
  menu_ = new QMenu(host_.dialogParent());
  menu_->setObjectName(QStringLiteral("readingMenu"));
  menu_->setAttribute(Qt::WA_DeleteOnClose);
  QAction* readings = menu_->addAction(readingsText);
  readings->setEnabled(false);
  menu_->addSeparator();
  QAction* correct = menu_->addAction(tr("Correct this reading…"));
  correct->setObjectName(QStringLiteral("actionCorrectReading"));
  // The word is moved into the lambda, so the action holds its own copy for as long as the menu
  // lives.
  connect(correct, &QAction::triggered, this, [this, word = std::move(word), index] { Correct(word, index); });
  // popup, not exec: the menu stays after the button is let go, until
  // Escape or a click elsewhere, and the window is not blocked meanwhile.
  menu_->popup(global);
}

void ReadingCorrection::Correct(std::vector<tonestaff::CharReading> word, std::size_t index) {
  // A bad index, or a character with no reading in the tables, opens no dialog at all.
  if (index >= word.size()) return;
  const tonestaff::CharReading& c = word[index];
  const auto choices = TableReadings(host_.tables(), c.ch);
  if (choices.empty()) return;
  QDialog dialog(host_.dialogParent());
  dialog.setObjectName(QStringLiteral("correctReadingDialog"));
  dialog.setWindowTitle(tr("Correct this reading"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(tr("Reading of %1:").arg(FromBig5(c.ch)), &dialog));
  auto* combo = new QComboBox(&dialog);
  combo->setObjectName(QStringLiteral("readingChoice"));
  for (const auto& s : choices) {
    const tonestaff::ReadingResult r{c.ch, s.letters, s.tone};
    combo->addItem(QStringLiteral("%1  (%2)").arg(QString::fromStdString(tonestaff::ReadingToken(r, tonestaff::Spelling::kMarks)),
                                                   QString::fromStdString(tonestaff::ReadingToken(r, tonestaff::Spelling::kZhuyin))));
    // Preselects the entry equal to the character's current reading. If none matches, the combo
    // stays on its first entry, which is the table's default.
    if (s.letters == tonestaff::PinyinLetters(c.reading.CurPinyin) && s.tone == c.reading.CurTone) combo->setCurrentIndex(combo->count() - 1);
  }
  layout->addWidget(combo);
  auto* everywhere = new QRadioButton(tr("For %1 everywhere").arg(FromBig5(c.ch)), &dialog);
  everywhere->setObjectName(QStringLiteral("forCharacter"));
  auto* inWord = new QRadioButton(tr("Only in %1").arg(FromBig5(c.word)), &dialog);
  inWord->setObjectName(QStringLiteral("forWord"));
  layout->addWidget(everywhere);
  layout->addWidget(inWord);
  const bool hasWord = word.size() > 1;
  // A single-character word hides "only in word" and checks "everywhere"; a longer word defaults
  // to the word.
  inWord->setVisible(hasWord);
  (hasWord ? inWord : everywhere)->setChecked(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return;
  // max(0, …) guards against a currentIndex of -1. `hasWord &&` makes sure a hidden radio button
  // cannot select word-only.
  Save(word, index, choices[static_cast<std::size_t>(std::max(0, combo->currentIndex()))], hasWord && inWord->isChecked());
}

bool ReadingCorrection::Save(const std::vector<tonestaff::CharReading>& word, std::size_t index,
                             const tonestaff::UserSyllable& reading, bool inWordOnly) {
  if (index >= word.size()) return false;
  std::string wordUtf8;
  std::vector<tonestaff::UserSyllable> syllables;
  // For a word-only save, every character goes in, each with its current reading (a negative tone
  // becomes 0) and the chosen one at `index`. Otherwise only the indexed character goes in. For 銀行
  // with index 1, word-only gives "銀行" with [yin's current reading, the chosen one].
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (!inWordOnly && k != index) continue;
    wordUtf8 += tonestaff::Cp950ToUtf8(word[k].ch);
    syllables.push_back(k == index ? reading
                                   : tonestaff::UserSyllable{tonestaff::PinyinLetters(word[k].reading.CurPinyin),
                                                             std::max(0, word[k].reading.CurTone)});
  }
  QFile current(ListPath());
  QByteArray text;
  // A missing list starts from empty text. A list that exists but cannot be read stops the save,
  // so its contents are never overwritten.
  if (current.exists()) {
    if (!current.open(QIODevice::ReadOnly)) {
      host_.showStatus(tr("Cannot read %1: %2").arg(ListPath(), current.errorString()));
      return false;
    }
    text = current.readAll();
  }
  const std::string changed =
      tonestaff::WithUserWord(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), wordUtf8, syllables);
  QString error;
  if (!WriteWhole(ListPath(), QByteArray::fromStdString(changed), &error)) {
    host_.showStatus(tr("Cannot save %1: %2").arg(ListPath(), error));
    return false;
  }
  // Reload runs after the write so the new reading reaches the strip and the judge. The saved
  // message is shown afterwards, for 5000 ms.
  Reload();
  host_.showStatus(tr("Saved %1 %2 to your word list").arg(QString::fromStdString(wordUtf8),
                                                              QString::fromStdString(tonestaff::UserSyllableText(reading))),
                     5000);
  return true;
}

void ReadingCorrection::EditList() {
  QDialog dialog(host_.dialogParent());
  dialog.setObjectName(QStringLiteral("wordListEditor"));
  dialog.setWindowTitle(tr("My word list"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(tr("One word a line: the word, then one syllable per character with its tone "
                                  "(銀行 yin2 hang2; 5 for the neutral tone). # starts a comment."),
                               &dialog));
  auto* editor = new QPlainTextEdit(&dialog);
  editor->setObjectName(QStringLiteral("wordListText"));
  QFile file(ListPath());
  // A list that cannot be opened, or does not exist yet, leaves the editor empty.
  if (file.open(QIODevice::ReadOnly)) editor->setPlainText(QString::fromUtf8(file.readAll()));
  layout->addWidget(editor);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  dialog.resize(480, 360);
  if (dialog.exec() != QDialog::Accepted) return;
  QString error;
  // The edited text is written whole as UTF-8 without being parsed first. Reload then reads it
  // again and reports any bad lines.
  if (!WriteWhole(ListPath(), editor->toPlainText().toUtf8(), &error)) {
    host_.showStatus(tr("Cannot save %1: %2").arg(ListPath(), error));
    return;
  }
  host_.showStatus(tr("Word list saved"), 5000);
  Reload();
}
