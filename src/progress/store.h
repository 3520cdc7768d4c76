// SPDX-License-Identifier: GPL-3.0-or-later
// The learner's answers, kept in an SQLite database (libsqlite3, no Qt):
// $XDG_DATA_HOME/tonestaff/progress.sqlite (XDG_DATA_HOME defaults to
// ~/.local/share).
//
// Safety:
//  - every answer is its own transaction, in WAL mode with synchronous=FULL:
//    once Add returns, the answer survives a crash, kill -9 or power loss;
//    a crash loses at most the answer in flight;
//  - the schema version is in PRAGMA user_version (kSchemaVersion) and the
//    file is marked as ours by PRAGMA application_id (kApplicationId); older
//    versions are migrated in one transaction;
//  - a damaged file, a newer schema version or another program's database
//    is refused with StoreError and never written: it is checked before
//    anything is written, and its write-ahead log is not folded into it.
//
// Schema (version 3):
//   answers(id INTEGER PRIMARY KEY, time_ms INTEGER  -- Unix time, ms
//           drill TEXT, item TEXT, expected TEXT, answered TEXT  -- drill
//           tones as digits "235", right INTEGER 0/1, response_ms INTEGER)
//   index answers_time on answers(time_ms)
//   history(id = 1, answers, last_time_ms, last_id, in_id_order 0/1,
//           confusions TEXT)
//   history_items(item TEXT PRIMARY KEY, box, due_at, last_answer)
// The two history tables hold the AnswerHistory of every answer (what a
// practice session starts from), updated in each answer's own transaction so
// a session need not read the whole history; they are only a summary and are
// made again from the answers whenever they do not match them (no history
// row, another row count or last id, an answer stored out of time order).
// Version 1 had no response_ms (migrated as NULL, read back as -1) and no
// index; version 2 had no history tables.
//
// A Store is used from one thread at a time; several processes may use the
// same file (a busy database is waited for, up to a few seconds).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/practice/scheduler.h"

struct sqlite3;

namespace tonestaff::progress {

inline constexpr int kSchemaVersion = 3;
// "TSpr": marks the database as tonestaff's progress store.
inline constexpr std::int32_t kApplicationId = 0x54537072;

// The drills' names as stored.
inline constexpr const char* kDrillHearAndPick = "hear";
inline constexpr const char* kDrillTonePairs = "pairs";
inline constexpr const char* kDrillFourTones = "syllable";
inline constexpr const char* kDrillSayIt = "say";

// One answer of a drill.
struct Answer {
  std::int64_t timeMs = 0;    // when it was given, Unix time in milliseconds
  std::string drill;          // one of the kDrill* names (others are kept as given)
  std::string item;           // what was asked: a word's UTF-8 text, or a syllable "ma3"
  std::vector<int> expected;  // drill tones 1..5 (5 neutral), one per syllable
  std::vector<int> answered;  // tones typed, or heard by the judge; may be empty
  bool right = false;
  int responseMs = -1;        // from the item sounding to the answer; -1 unknown
};

// One stored answer as Store::Scan reads it, without copying: the texts and
// tones point into the reader and are valid only while the visit runs.
struct AnswerRow {
  std::int64_t id = 0;  // the row's id: answers stored later have greater ids
  std::int64_t timeMs = 0;
  std::string_view drill;
  std::string_view item;
  std::span<const int> expected;
  std::span<const int> answered;
  bool right = false;
  int responseMs = -1;
};

class StoreError : public std::runtime_error {
 public:
  enum class Kind {
    Io,       // cannot create, open or write (message says why)
    Damaged,  // not an SQLite database, or fails the integrity check
    Newer,    // written by a newer tonestaff (user_version > kSchemaVersion)
    Foreign,  // another program's SQLite database
  };
  StoreError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class Store {
 public:
  // $XDG_DATA_HOME/tonestaff/progress.sqlite, XDG_DATA_HOME falling back to
  // $HOME/.local/share. Nothing is created.
  static std::filesystem::path DefaultPath();

  // Opens the database, creating it (and its folder) when missing and
  // migrating an older schema. Throws StoreError; a refused file is left
  // byte for byte as it was.
  static Store Open(const std::filesystem::path& path);
  // Opens an existing database for reading only: never creates, migrates or
  // writes. An older schema is read as it is. Throws StoreError (Io when the
  // file is missing).
  static Store OpenReadOnly(const std::filesystem::path& path);

  Store(Store&&) noexcept;
  Store& operator=(Store&&) noexcept;
  ~Store();

  // Stores one answer in its own transaction and returns its row id once it
  // is on disk. Throws StoreError (Io).
  std::int64_t Add(const Answer& answer);

  // Every answer, oldest first (by time, then by id).
  std::vector<Answer> All() const;
  // The same, one at a time, without holding them all.
  void ForEach(const std::function<void(const Answer&)>& visit) const;
  // The same order again, as rows read in place: nothing is allocated per
  // answer, for replaying or summing a long history at once.
  void Scan(const std::function<void(const AnswerRow&)>& visit) const;
  std::int64_t Count() const;

  // The history of every stored answer, all drills: the state a practice
  // session starts from, equal to AnswerHistory::Record of each answer of
  // Scan in turn. Read from the history tables when they match the answers;
  // otherwise made from the answers and, when the store is open for writing,
  // kept in the tables for next time. Throws StoreError.
  AnswerHistory History();

  const std::filesystem::path& Path() const { return path_; }

 private:
  Store(sqlite3* db, std::filesystem::path path, int version, bool writable);
  sqlite3* db_ = nullptr;
  std::filesystem::path path_;
  int version_ = 0;
  bool writable_ = false;
};

}  // namespace tonestaff::progress
