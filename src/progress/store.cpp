// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress/store.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

#include "engine/practice/tone_pair.h"

namespace tonestaff::progress {

namespace {

using Kind = StoreError::Kind;

std::string Reason(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// A prepared statement, finalized on every path.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail(sqlite3_errcode(db));
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  // SQLITE_ROW or SQLITE_DONE; anything else throws.
  int Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(rc);
    return rc;
  }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  [[noreturn]] void Fail(int rc) const {
    const int primary = rc & 0xFF;
    const Kind kind = (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) ? Kind::Damaged : Kind::Io;
    throw StoreError(kind, Reason(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  Statement s(db, sql);
  while (s.Step() == SQLITE_ROW) {
  }
}

std::int64_t QueryInt(sqlite3* db, const char* sql) {
  Statement s(db, sql);
  return s.Step() == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : 0;
}

// A text column in place, valid until the statement steps again.
std::string_view View(sqlite3_stmt* stmt, int column) {
  const auto* text = sqlite3_column_text(stmt, column);
  return text ? std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
              : std::string_view();
}

// The schema of each version, and the steps from one to the next.
constexpr const char* kCreateV1 =
    "CREATE TABLE answers(id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, drill TEXT NOT NULL,"
    " item TEXT NOT NULL, expected TEXT NOT NULL, answered TEXT NOT NULL, right INTEGER NOT NULL)";
constexpr const char* kMigrateV1ToV2[] = {
    "ALTER TABLE answers ADD COLUMN response_ms INTEGER",
    "CREATE INDEX answers_time ON answers(time_ms)",
};
// The history is made from the answers when a session first asks for it.
constexpr const char* kMigrateV2ToV3[] = {
    "CREATE TABLE history(id INTEGER PRIMARY KEY CHECK(id = 1), answers INTEGER NOT NULL,"
    " last_time_ms INTEGER NOT NULL, last_id INTEGER NOT NULL, in_id_order INTEGER NOT NULL,"
    " confusions TEXT NOT NULL)",
    "CREATE TABLE history_items(item TEXT PRIMARY KEY, box INTEGER NOT NULL, due_at INTEGER NOT NULL,"
    " last_answer INTEGER NOT NULL) WITHOUT ROWID",
};

// Stored tones back as numbers into a buffer kept from answer to answer; tones
// that are not all digits 1..5 read as none, as ParseTones has them.
std::span<const int> ReadTones(std::string_view digits, std::vector<int>& out) {
  out.clear();
  for (const char c : digits) {
    if (c < '1' || c > '5') {
      out.clear();
      break;
    }
    out.push_back(c - '0');
  }
  return out;
}

// The history row: the answers it sums, the last of them in the order Scan
// reads (time, then id), whether that order is the order of their ids (so
// they can be read without the time index) and the confusion counts.
struct HistoryHead {
  std::int64_t answers = 0;
  std::int64_t lastTimeMs = 0;
  std::int64_t lastId = 0;
  bool inIdOrder = true;
  ConfusionMatrix confusions;

  // Whether an answer stored now with this time and id is read after every
  // answer summed so far, so that recording it keeps the history exact.
  bool ComesLast(std::int64_t timeMs, std::int64_t id) const {
    return answers == 0 || timeMs > lastTimeMs || (timeMs == lastTimeMs && id > lastId);
  }
};

// The confusion counts as text: the 25 tone counts row by row, then each
// tone pair's total and wrong.
std::string FormatCounts(const ConfusionMatrix& m) {
  std::string out;
  for (int e = 1; e <= kDrillTones; ++e) {
    for (int a = 1; a <= kDrillTones; ++a) out += std::to_string(m.Count(e, a)) + " ";
  }
  for (int p = 0; p < kTonePairs; ++p) {
    out += std::to_string(m.PairTotal(p)) + " " + std::to_string(m.PairWrong(p)) + " ";
  }
  out.pop_back();
  return out;
}

std::optional<ConfusionMatrix> ParseCounts(std::string_view text) {
  std::vector<std::int64_t> n;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + at, text.data() + end, v);
    if (ec != std::errc() || ptr != text.data() + end || v < 0) return std::nullopt;
    n.push_back(v);
    at = end + 1;
  }
  if (n.size() != kDrillTones * kDrillTones + 2 * kTonePairs) return std::nullopt;
  ConfusionMatrix m;
  for (int e = 1; e <= kDrillTones; ++e) {
    for (int a = 1; a <= kDrillTones; ++a) m.SetCount(e, a, n[(e - 1) * kDrillTones + (a - 1)]);
  }
  for (int p = 0; p < kTonePairs; ++p) {
    m.SetPair(p, n[kDrillTones * kDrillTones + 2 * p], n[kDrillTones * kDrillTones + 2 * p + 1]);
  }
  return m;
}

// The history row, or nothing when there is none or it cannot be read.
std::optional<HistoryHead> ReadHead(sqlite3* db) {
  Statement s(db, "SELECT answers, last_time_ms, last_id, in_id_order, confusions FROM history WHERE id = 1");
  if (s.Step() != SQLITE_ROW) return std::nullopt;
  HistoryHead head;
  head.answers = sqlite3_column_int64(s.get(), 0);
  head.lastTimeMs = sqlite3_column_int64(s.get(), 1);
  head.lastId = sqlite3_column_int64(s.get(), 2);
  head.inIdOrder = sqlite3_column_int(s.get(), 3) != 0;
  const auto counts = ParseCounts(View(s.get(), 4));
  if (!counts || head.answers < 0) return std::nullopt;
  head.confusions = *counts;
  return head;
}

// The history row when it sums exactly the answers there are: as many, the
// newest id the same.
std::optional<HistoryHead> MatchingHead(sqlite3* db) {
  auto head = ReadHead(db);
  if (!head || head->answers != QueryInt(db, "SELECT count(*) FROM answers") ||
      head->lastId != QueryInt(db, "SELECT coalesce(max(id), 0) FROM answers")) {
    return std::nullopt;
  }
  return head;
}

void WriteHead(sqlite3* db, const HistoryHead& head) {
  Statement s(db,
              "INSERT OR REPLACE INTO history(id, answers, last_time_ms, last_id, in_id_order, confusions)"
              " VALUES(1, ?, ?, ?, ?, ?)");
  const std::string counts = FormatCounts(head.confusions);
  sqlite3_bind_int64(s.get(), 1, head.answers);
  sqlite3_bind_int64(s.get(), 2, head.lastTimeMs);
  sqlite3_bind_int64(s.get(), 3, head.lastId);
  sqlite3_bind_int(s.get(), 4, head.inIdOrder ? 1 : 0);
  sqlite3_bind_text(s.get(), 5, counts.c_str(), static_cast<int>(counts.size()), SQLITE_TRANSIENT);
  s.Step();
}

void WriteItem(sqlite3* db, std::string_view item, const AnswerHistory::Entry& e) {
  Statement s(db, "INSERT OR REPLACE INTO history_items(item, box, due_at, last_answer) VALUES(?, ?, ?, ?)");
  sqlite3_bind_text(s.get(), 1, item.data(), static_cast<int>(item.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(s.get(), 2, e.box);
  sqlite3_bind_int64(s.get(), 3, e.dueAt);
  sqlite3_bind_int64(s.get(), 4, e.lastAnswer);
  s.Step();
}

// Runs `work` in one write transaction, rolled back when it throws.
template <typename Work>
void InTransaction(sqlite3* db, Work work) {
  Exec(db, "BEGIN IMMEDIATE");
  try {
    work();
    Exec(db, "COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// The checks that come before anything is written: is this a database, is it
// whole (unless `wholeFile` is false), is it ours, and can this version read
// it. Returns its version (0 for an empty file).
int CheckBeforeWriting(sqlite3* db, const std::filesystem::path& path, bool wholeFile = true) {
  const std::string name = path.string();
  std::string check = "ok";
  if (wholeFile) {
    try {
      Statement s(db, "PRAGMA quick_check");
      if (s.Step() == SQLITE_ROW) check = View(s.get(), 0);
    } catch (const StoreError& e) {
      throw StoreError(Kind::Damaged, name + " is damaged or not a database (" + e.what() + "); it was left as it is");
    }
  }
  if (check != "ok") {
    throw StoreError(Kind::Damaged, name + " is damaged (" + check + "); it was left as it is");
  }
  const auto application = QueryInt(db, "PRAGMA application_id");
  const auto version = QueryInt(db, "PRAGMA user_version");
  const auto objects = QueryInt(db, "SELECT count(*) FROM sqlite_master");
  if (application == 0 && version == 0 && objects == 0) return 0;
  if (application != kApplicationId) {
    throw StoreError(Kind::Foreign, name + " is another program's database; it was left as it is");
  }
  if (version > kSchemaVersion) {
    throw StoreError(Kind::Newer, name + " was written by a newer tonestaff (schema version " +
                                      std::to_string(version) + ", this one reads up to " +
                                      std::to_string(kSchemaVersion) + "); it was left as it is");
  }
  if (version < 1) throw StoreError(Kind::Damaged, name + " has no schema version; it was left as it is");
  return static_cast<int>(version);
}

// Brings the schema to kSchemaVersion in one transaction.
int Migrate(sqlite3* db, const std::filesystem::path& path) {
  int version = 0;
  InTransaction(db, [&] {
    // Another process may have migrated while this one waited; the whole
    // file was checked just before.
    version = CheckBeforeWriting(db, path, false);
    if (version == kSchemaVersion) return;
    const bool created = version == 0;
    if (version == 0) {
      Exec(db, kCreateV1);
      Exec(db, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
      version = 1;
    }
    if (version == 1) {
      for (const char* step : kMigrateV1ToV2) Exec(db, step);
      version = 2;
    }
    if (version == 2) {
      for (const char* step : kMigrateV2ToV3) Exec(db, step);
      version = 3;
    }
    // A new store's history is the empty one.
    if (created) WriteHead(db, HistoryHead{});
    Exec(db, ("PRAGMA user_version = " + std::to_string(version)).c_str());
  });
  return version;
}

sqlite3* OpenHandle(const std::filesystem::path& path, int flags) {
  sqlite3* db = nullptr;
  // A Store is used from one thread at a time: no locking per call.
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string reason = Reason(db);
    sqlite3_close(db);
    throw StoreError(Kind::Io, "cannot open " + path.string() + ": " + reason);
  }
  // Closing must not fold the write-ahead log into a file that is refused.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_busy_timeout(db, 5000);
  return db;
}

}  // namespace

std::filesystem::path Store::DefaultPath() {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    base = ".";
  }
  return base / "tonestaff" / "progress.sqlite";
}

Store::Store(sqlite3* db, std::filesystem::path path, int version, bool writable)
    : db_(db), path_(std::move(path)), version_(version), writable_(writable) {}

Store::Store(Store&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      path_(std::move(other.path_)),
      version_(other.version_),
      writable_(other.writable_) {}

Store& Store::operator=(Store&& other) noexcept {
  if (this != &other) {
    sqlite3_close(db_);
    db_ = std::exchange(other.db_, nullptr);
    path_ = std::move(other.path_);
    version_ = other.version_;
    writable_ = other.writable_;
  }
  return *this;
}

Store::~Store() { sqlite3_close(db_); }

Store Store::Open(const std::filesystem::path& path) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) throw StoreError(Kind::Io, "cannot create " + path.parent_path().string() + ": " + ec.message());
  sqlite3* db = OpenHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  try {
    CheckBeforeWriting(db, path);
    // The database is ours and readable: from here on it may be written.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    Exec(db, "PRAGMA journal_mode = WAL");
    Exec(db, "PRAGMA synchronous = FULL");
    const int version = Migrate(db, path);
    return Store(db, path, version, true);
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
}

Store Store::OpenReadOnly(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) throw StoreError(Kind::Io, path.string() + " does not exist");
  sqlite3* db = OpenHandle(path, SQLITE_OPEN_READONLY);
  try {
    int version = CheckBeforeWriting(db, path);
    return Store(db, path, version, false);
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
}

std::int64_t Store::Add(const Answer& a) {
  if (!writable_) throw StoreError(Kind::Io, path_.string() + " is open for reading only");
  // The answer and the history it changes are one transaction; with WAL and
  // synchronous=FULL it is on disk when COMMIT returns.
  std::int64_t id = 0;
  InTransaction(db_, [&] {
    Statement s(db_,
                "INSERT INTO answers(time_ms, drill, item, expected, answered, right, response_ms)"
                " VALUES(?, ?, ?, ?, ?, ?, ?)");
    const std::string expected = FormatTones(a.expected), answered = FormatTones(a.answered);
    sqlite3_bind_int64(s.get(), 1, a.timeMs);
    sqlite3_bind_text(s.get(), 2, a.drill.c_str(), static_cast<int>(a.drill.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 3, a.item.c_str(), static_cast<int>(a.item.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 4, expected.c_str(), static_cast<int>(expected.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 5, answered.c_str(), static_cast<int>(answered.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(s.get(), 6, a.right ? 1 : 0);
    if (a.responseMs >= 0) {
      sqlite3_bind_int(s.get(), 7, a.responseMs);
    } else {
      sqlite3_bind_null(s.get(), 7);
    }
    s.Step();
    id = sqlite3_last_insert_rowid(db_);

    auto head = ReadHead(db_);
    if (!head) return;  // no history kept: made again when next asked for
    if (!head->ComesLast(a.timeMs, id)) {
      // Read before answers already summed: the history is made again.
      Exec(db_, "DELETE FROM history");
      return;
    }
    // The tones as Scan will read them back.
    std::vector<int> expectedBuffer, answeredBuffer;
    const auto expectedRead = ReadTones(expected, expectedBuffer), answeredRead = ReadTones(answered, answeredBuffer);
    head->confusions.Add(expectedRead, answeredRead);
    ++head->answers;
    head->lastTimeMs = a.timeMs;
    head->lastId = id;
    std::optional<int> box;
    {
      Statement find(db_, "SELECT box FROM history_items WHERE item = ?");
      sqlite3_bind_text(find.get(), 1, a.item.c_str(), static_cast<int>(a.item.size()), SQLITE_TRANSIENT);
      if (find.Step() == SQLITE_ROW) box = sqlite3_column_int(find.get(), 0);
    }
    AnswerHistory::Entry entry;
    std::tie(entry.box, entry.dueAt) = Scheduler::AfterAnswer(box, a.right, head->answers);
    entry.lastAnswer = head->answers;
    WriteItem(db_, a.item, entry);
    WriteHead(db_, *head);
  });
  return id;
}

AnswerHistory Store::History() {
  if (version_ == 0) return {};  // an empty file opened for reading
  // Kept, and summing exactly the answers there are.
  if (version_ >= 3) {
    if (const auto head = MatchingHead(db_)) {
      AnswerHistory::Entries entries;
      Statement s(db_, "SELECT item, box, due_at, last_answer FROM history_items");
      while (s.Step() == SQLITE_ROW) {
        entries.emplace(View(s.get(), 0), AnswerHistory::Entry{sqlite3_column_int(s.get(), 1),
                                                                sqlite3_column_int64(s.get(), 2),
                                                                sqlite3_column_int64(s.get(), 3)});
      }
      return AnswerHistory(std::move(entries), head->confusions, head->answers);
    }
  }
  // Made from the answers, and kept while no other writer can add one. The
  // newest id stands for the last answer read: an answer added later has a
  // greater id, so it comes last when its time is not earlier.
  const auto make = [&](HistoryHead& head) {
    AnswerHistory history;
    std::int64_t lastId = 0;
    Scan([&](const AnswerRow& row) {
      history.Record(row.item, row.expected, row.answered, row.right);
      head.lastTimeMs = row.timeMs;
      head.inIdOrder = head.inIdOrder && row.id > lastId;
      lastId = row.id;
    });
    head.answers = history.AnswerCount();
    head.confusions = history.Confusions();
    head.lastId = QueryInt(db_, "SELECT coalesce(max(id), 0) FROM answers");
    return history;
  };
  HistoryHead head;
  if (!writable_) return make(head);
  AnswerHistory history;
  try {
    InTransaction(db_, [&] {
      history = make(head);
      Exec(db_, "DELETE FROM history_items");
      for (const auto& [item, entry] : history.All()) WriteItem(db_, item, entry);
      WriteHead(db_, head);
    });
  } catch (const StoreError& e) {
    // Another program holding the database for long only costs the keeping.
    if (e.kind() != Kind::Io) throw;
    head = HistoryHead{};
    history = make(head);
  }
  return history;
}

void Store::Scan(const std::function<void(const AnswerRow&)>& visit) const {
  if (version_ == 0) return;  // an empty file opened for reading
  // Answers stored in time order are read in the table's own order, much
  // faster than through the time index. A version 1 database read as it is
  // has no response times.
  const bool inIdOrder = version_ >= 3 && [&] {
    const auto head = MatchingHead(db_);
    return head && head->inIdOrder;
  }();
  Statement s(db_, inIdOrder       ? "SELECT time_ms, drill, item, expected, answered, right, response_ms, id"
                                     " FROM answers ORDER BY id"
                   : version_ >= 2 ? "SELECT time_ms, drill, item, expected, answered, right, response_ms, id"
                                     " FROM answers ORDER BY time_ms, id"
                                   : "SELECT time_ms, drill, item, expected, answered, right, NULL, id"
                                     " FROM answers ORDER BY time_ms, id");
  std::vector<int> expected, answered;
  AnswerRow a;
  while (s.Step() == SQLITE_ROW) {
    sqlite3_stmt* row = s.get();
    a.timeMs = sqlite3_column_int64(row, 0);
    a.drill = View(row, 1);
    a.item = View(row, 2);
    a.expected = ReadTones(View(row, 3), expected);
    a.answered = ReadTones(View(row, 4), answered);
    a.right = sqlite3_column_int(row, 5) != 0;
    a.responseMs = sqlite3_column_type(row, 6) == SQLITE_NULL ? -1 : sqlite3_column_int(row, 6);
    a.id = sqlite3_column_int64(row, 7);
    visit(a);
  }
}

void Store::ForEach(const std::function<void(const Answer&)>& visit) const {
  Answer a;
  Scan([&](const AnswerRow& row) {
    a.timeMs = row.timeMs;
    a.drill.assign(row.drill);
    a.item.assign(row.item);
    a.expected.assign(row.expected.begin(), row.expected.end());
    a.answered.assign(row.answered.begin(), row.answered.end());
    a.right = row.right;
    a.responseMs = row.responseMs;
    visit(a);
  });
}

std::vector<Answer> Store::All() const {
  std::vector<Answer> all;
  ForEach([&](const Answer& a) { all.push_back(a); });
  return all;
}

std::int64_t Store::Count() const { return version_ == 0 ? 0 : QueryInt(db_, "SELECT count(*) FROM answers"); }

}  // namespace tonestaff::progress
