// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/reading_choice.h"

#include <iostream>

#include <QFile>
#include <QFileInfo>

ReadingChoice& ProcessReadingChoice() {
  // A function-local static gives one choice for the whole process, made on the first call; the
  // option parser and the refiner read and write this same object.
  static ReadingChoice choice;
  return choice;
}

// Gives one of three results: a missing file becomes an empty list, not null; a file that cannot
// be opened gives null with the reason; otherwise the parsed words. Bad lines are only reported
// and never fail the read.
std::shared_ptr<const tonestaff::UserWords> ReadWordListFile(const QString& path, QStringList* problems) {
  QFile file(path);
  if (!file.exists()) return std::make_shared<const tonestaff::UserWords>();
  if (!file.open(QIODevice::ReadOnly)) {
    if (problems) problems->push_back(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return nullptr;
  }
  const QByteArray bytes = file.readAll();
  std::vector<tonestaff::WordListProblem> found;
  auto words = std::make_shared<const tonestaff::UserWords>(
      tonestaff::UserWords::Parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &found));
  if (problems) {
    for (const auto& p : found) {
      problems->push_back(QStringLiteral("%1:%2: %3").arg(QFileInfo(path).fileName()).arg(p.line).arg(QString::fromStdString(p.reason)));
    }
  }
  return words;
}

bool TakeReadingOptions(QStringList& args, QString* problem) {
  ReadingChoice& choice = ProcessReadingChoice();
  // Options are taken only from index 1, so args[0] stays put. The loop stops at the first
  // argument it does not know, and "--words" with no path after it is left in args.
  while (args.size() > 1) {
    if (args.at(1) == QStringLiteral("--no-context")) {
      choice.context = false;
      args.removeAt(1);
    } else if (args.at(1) == QStringLiteral("--words") && args.size() > 2) {
      QStringList problems;
      const QString path = args.at(2);
      // Existence is checked here because ReadWordListFile treats a missing file as an empty list,
      // which would quietly accept a mistyped path.
      if (!QFileInfo::exists(path)) {
        *problem = QStringLiteral("cannot open %1").arg(path);
        return false;
      }
      choice.words = ReadWordListFile(path, &problems);
      if (!choice.words) {
        *problem = problems.value(0);
        return false;
      }
      // Bad lines are warnings on standard error; only a file that cannot be opened makes the
      // options fail.
      for (const QString& p : problems) std::cerr << "tonestaff: " << p.toStdString() << '\n';
      args.remove(1, 2);
    } else {
      break;
    }
  }
  return true;
}

std::unique_ptr<tonestaff::Refiner> ChoiceRefiner(const tonestaff::Tables& tables, tonestaff::Standard standard) {
  const ReadingChoice& choice = ProcessReadingChoice();
  // With --no-context the refiner gets no rules. The words pointer is passed as is, and it stays
  // null unless something has set it.
  return std::make_unique<tonestaff::Refiner>(tables, choice.context ? &tonestaff::EmbeddedContextRules(standard) : nullptr,
                                              choice.words);
}
