// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress/store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "progress/replay.h"
#include "progress/summary.h"

namespace tonestaff::progress {
namespace {

namespace fs = std::filesystem;

class StoreTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tonestaff-store-" + std::to_string(getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Db() const { return dir_ / "progress.sqlite"; }

  // Runs SQL on a file with libsqlite3 directly, as another program (or an
  // older or newer tonestaff) would have written it.
  static void RawSql(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
  }

  static std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
};

Answer MakeAnswer(std::int64_t timeMs, std::string item, std::vector<int> expected, std::vector<int> answered,
                  int responseMs = 800) {
  Answer a;
  a.timeMs = timeMs;
  a.drill = kDrillHearAndPick;
  a.item = std::move(item);
  a.right = expected == answered;
  a.expected = std::move(expected);
  a.answered = std::move(answered);
  a.responseMs = responseMs;
  return a;
}

bool Same(const Answer& a, const Answer& b) {
  return a.timeMs == b.timeMs && a.drill == b.drill && a.item == b.item && a.expected == b.expected &&
         a.answered == b.answered && a.right == b.right && a.responseMs == b.responseMs;
}

TEST_F(StoreTest, AnswersSurviveReopeningInTimeOrder) {
  const Answer late = MakeAnswer(2000, "朋友", {2, 3}, {2, 3});
  Answer early = MakeAnswer(1000, "ma3", {3}, {2}, -1);
  early.drill = kDrillFourTones;
  {
    Store store = Store::Open(Db());
    EXPECT_GT(store.Add(late), 0);
    store.Add(early);
  }
  const Store store = Store::Open(Db());
  const auto all = store.All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(Same(all[0], early));
  EXPECT_TRUE(Same(all[1], late));
  EXPECT_EQ(store.Count(), 2);
  // What another tool sees: WAL, the schema version, our mark.
  EXPECT_EQ(Store::OpenReadOnly(Db()).Count(), 2);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Db().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const auto pragma = [&](const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    sqlite3_step(s);
    std::string value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return value;
  };
  EXPECT_EQ(pragma("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(pragma("PRAGMA user_version"), std::to_string(kSchemaVersion));
  EXPECT_EQ(pragma("PRAGMA application_id"), std::to_string(kApplicationId));
  sqlite3_close(db);
}

TEST_F(StoreTest, DefaultPathFollowsXdgDataHome) {
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(Store::DefaultPath(), fs::path("/data/home/tonestaff/progress.sqlite"));
  setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(Store::DefaultPath(), fs::path("/home/u/.local/share/tonestaff/progress.sqlite"));
  old ? setenv("XDG_DATA_HOME", saved.c_str(), 1) : unsetenv("XDG_DATA_HOME");
}

// A writer killed with SIGKILL keeps every answer it confirmed, plus at most
// the one in flight.
TEST_F(StoreTest, KilledWriterLosesAtMostTheAnswerInFlight) {
  std::int64_t kept = 0;  // rows of the earlier rounds
  for (int round = 0; round < 3; ++round) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      try {
        Store store = Store::Open(Db());
        for (int i = 0;; ++i) {
          store.Add(MakeAnswer(1000 + i, "w" + std::to_string(i), {1, 2}, {1, 2}));
          const char confirmed = 1;
          if (write(pipeFds[1], &confirmed, 1) != 1) _exit(3);
        }
      } catch (...) {
        _exit(2);
      }
    }
    close(pipeFds[1]);
    // Let it confirm a number of answers that grows with the round, then kill
    // it wherever it is.
    long confirmed = 0;
    char byte = 0;
    while (confirmed < 20 + 30 * round && read(pipeFds[0], &byte, 1) == 1) ++confirmed;
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    waitpid(child, &status, 0);
    while (read(pipeFds[0], &byte, 1) == 1) ++confirmed;  // confirmed before the signal landed
    close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

    Store store = Store::Open(Db());
    const std::int64_t rows = store.Count();
    EXPECT_GE(rows - kept, confirmed) << "round " << round;
    EXPECT_LE(rows - kept, confirmed + 1) << "round " << round;
    kept = rows;
    // Every kept answer is whole, and so is the history kept with them.
    for (const auto& a : store.All()) ASSERT_EQ(a.expected, (std::vector{1, 2}));
    EXPECT_EQ(store.History(), ReadHistory(store)) << "round " << round;
  }
}

TEST_F(StoreTest, RefusedFilesAreLeftByteForByte) {
  struct Case {
    const char* name;
    StoreError::Kind kind;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"not a database", StoreError::Kind::Damaged,
       [](const fs::path& p) { std::ofstream(p, std::ios::binary) << std::string(5000, 'x') << "SQLite format 3"; }},
      {"damaged page", StoreError::Kind::Damaged,
       [](const fs::path& p) {
         {
           Store s = Store::Open(p);
           for (int i = 0; i < 300; ++i) s.Add(MakeAnswer(i, std::string(200, 'a'), {1}, {1}));
         }
         RawSql(p, "PRAGMA journal_mode = DELETE");  // fold the log in
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(4096);  // the headers of pages 2 and 3
         f << std::string(8192, '\xFF');
       }},
      {"newer version", StoreError::Kind::Newer,
       [](const fs::path& p) {
         Store::Open(p);
         RawSql(p, "PRAGMA journal_mode = DELETE; PRAGMA user_version = " + std::to_string(kSchemaVersion + 1));
       }},
      {"another program's", StoreError::Kind::Foreign,
       [](const fs::path& p) { RawSql(p, "CREATE TABLE mail(id INTEGER PRIMARY KEY, body TEXT)"); }},
  };
  for (const auto& c : cases) {
    const fs::path path = dir_ / (std::string(c.name) + ".sqlite");
    c.make(path);
    const std::string before = Bytes(path);
    for (const bool readOnly : {false, true}) {
      try {
        readOnly ? Store::OpenReadOnly(path) : Store::Open(path);
        ADD_FAILURE() << c.name << " was opened";
      } catch (const StoreError& e) {
        EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
      }
      EXPECT_TRUE(Bytes(path) == before) << c.name << " was changed";
    }
  }
}

// A newer version written in the log and not yet in the main file: the log
// must not be folded into it on closing.
TEST_F(StoreTest, NewerVersionStillInTheLogIsRefusedAndNotFoldedIn) {
  Store::Open(Db()).Add(MakeAnswer(1, "a", {1}, {1}));
  // A newer program that crashed after its change: keep its log by not
  // checkpointing on close.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Db().c_str(), &db), SQLITE_OK);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 9", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const fs::path wal = Db().string() + "-wal";
  ASSERT_TRUE(fs::exists(wal) && fs::file_size(wal) > 0);
  const std::string main = Bytes(Db()), log = Bytes(wal);
  try {
    Store::Open(Db());
    ADD_FAILURE() << "opened";
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind(), StoreError::Kind::Newer) << e.what();
  }
  EXPECT_TRUE(Bytes(Db()) == main) << "the database was changed";
  EXPECT_TRUE(Bytes(wal) == log) << "the log was changed";
}

TEST_F(StoreTest, VersionOneIsMigratedWithItsAnswers) {
  // The first schema, as the first release wrote it.
  RawSql(Db(),
         "PRAGMA application_id = 1414754418;"
         "CREATE TABLE answers(id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, drill TEXT NOT NULL,"
         " item TEXT NOT NULL, expected TEXT NOT NULL, answered TEXT NOT NULL, right INTEGER NOT NULL);"
         "INSERT INTO answers VALUES(1, 5000, 'hear', '你好', '23', '33', 0);"
         "INSERT INTO answers VALUES(2, 6000, 'pairs', '朋友', '23', '23', 1);"
         "PRAGMA user_version = 1;");
  // Read as it is without being changed...
  const std::string v1 = Bytes(Db());
  {
    const Store old = Store::OpenReadOnly(Db());
    ASSERT_EQ(old.All().size(), 2u);
    EXPECT_EQ(old.All()[0].responseMs, -1);
  }
  EXPECT_TRUE(Bytes(Db()) == v1) << "changed by reading";
  // ...and migrated when opened for writing.
  Store store = Store::Open(Db());
  store.Add(MakeAnswer(7000, "ma1", {1}, {1}, 640));
  const auto all = store.All();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(Same(all[0], [] {
    Answer a = MakeAnswer(5000, "你好", {2, 3}, {3, 3}, -1);
    return a;
  }()));
  EXPECT_EQ(all[1].drill, "pairs");
  EXPECT_TRUE(all[1].right);
  EXPECT_EQ(all[2].responseMs, 640);
  sqlite3* db = nullptr;
  sqlite3_open(Db().c_str(), &db);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
  sqlite3_step(s);
  EXPECT_EQ(sqlite3_column_int(s, 0), kSchemaVersion);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

TEST_F(StoreTest, MissingFolderIsCreatedAndUnwritableOneReported) {
  const fs::path deep = dir_ / "a" / "b" / "progress.sqlite";
  Store::Open(deep).Add(MakeAnswer(1, "a", {1}, {1}));
  EXPECT_EQ(Store::OpenReadOnly(deep).Count(), 1);
  std::ofstream(dir_ / "file") << "x";
  try {
    Store::Open(dir_ / "file" / "progress.sqlite");
    ADD_FAILURE();
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind(), StoreError::Kind::Io) << e.what();
  }
  EXPECT_THROW(Store::OpenReadOnly(dir_ / "none.sqlite"), StoreError);
}

// The figures of a small set of answers, counted by hand.
TEST_F(StoreTest, SummaryFigures) {
  const std::int64_t day = 86'400'000;
  const std::int64_t d1 = 20'000 * day + 3'600'000, d2 = d1 + day, d4 = d1 + 3 * day;
  Store store = Store::Open(Db());
  for (const Answer& a : {
           MakeAnswer(d1, "朋友", {2, 3}, {2, 3}),      // right
           MakeAnswer(d1 + 1, "你好", {2, 3}, {3, 3}),  // 2 heard as 3
           MakeAnswer(d2, "媽媽", {1, 5}, {1, 5}),      // right
           MakeAnswer(d2 + 1, "ma3", {3}, {3}),         // right, in another drill
           MakeAnswer(d4, "好", {3}, {2}),              // 3 heard as 2
           MakeAnswer(d4 + 1, "了", {5}, {}),           // nothing answered
       }) {
    Answer stored = a;
    if (a.item == "ma3") stored.drill = kDrillFourTones;
    store.Add(stored);
  }
  const Summary s = Summarize(store);
  EXPECT_EQ(s.answers, (Tally{3, 6}));
  EXPECT_EQ(s.tones[1], (Tally{1, 2}));  // tone 2: 朋友 right, 你好 wrong
  EXPECT_EQ(s.tones[2], (Tally{3, 4}));  // tone 3: 朋友, 你好, ma3 right; 好 wrong
  EXPECT_EQ(s.tones[4], (Tally{1, 2}));  // neutral: 媽媽 right, 了 unanswered
  EXPECT_EQ(s.pairs[*TonePairIndex(2, 3)], (Tally{1, 2}));
  EXPECT_EQ(s.pairs[*TonePairIndex(1, 5)], (Tally{1, 1}));
  EXPECT_EQ(s.confusions.Count(2, 3), 1);
  EXPECT_EQ(s.confusions.Count(3, 2), 1);
  EXPECT_EQ(s.confusions.Count(3, 3), 3);
  ASSERT_EQ(s.days.size(), 3u);
  EXPECT_EQ(s.days.begin()->first, "2024-10-04");
  EXPECT_EQ(s.days.at("2024-10-05").answers, (Tally{2, 2}));
  EXPECT_EQ(s.currentStreak, 0);
  EXPECT_EQ(s.bestStreak, 2);
  EXPECT_EQ(s.dayStreak, 1);  // a day was missed before the last one
  EXPECT_EQ(s.drills, (std::map<std::string, std::int64_t>{{"hear", 5}, {"syllable", 1}}));

  const std::string csv = SummaryCsv(s);
  for (const char* row : {"section,day,key,right,total,accuracy\r\n", "answers,all,,3,6,0.5000\r\n",
                          "tone,2024-10-04,2,1,2,0.5000\r\n", "pair,all,23,1,2,0.5000\r\n",
                          "confusion,all,2>3,0,1,\r\n", "streak,all,best,2,2,\r\n"}) {
    EXPECT_NE(csv.find(row), std::string::npos) << row << "\n" << csv;
  }
  const std::string text = SummaryText(s);
  EXPECT_NE(text.find("Answers: 6, right 3 (50.0%), from 2024-10-04 to 2024-10-07"), std::string::npos) << text;
  EXPECT_EQ(SummaryText(Summary{}), "No answers stored yet.\n");
}

TEST_F(StoreTest, DayStreakCountsConsecutiveDays) {
  const std::int64_t day = 86'400'000, t = 19'000 * day;
  SummaryBuilder b;
  for (const std::int64_t when : {t, t + day, t + day + 5, t + 2 * day}) b.Add(MakeAnswer(when, "a", {1}, {1}));
  EXPECT_EQ(b.Finish().dayStreak, 3);
  EXPECT_EQ(b.Finish().currentStreak, 4);
  EXPECT_EQ(LocalDay(t + day - 1), "2022-01-08");
  EXPECT_EQ(LocalDay(t + day), "2022-01-09");
}

// A session stored answer by answer and replayed into a new scheduler goes on
// asking what the live one would have asked.
TEST_F(StoreTest, ReplayedSessionGoesOnAsTheLiveOne) {
  std::vector<PracticeItem> items;
  for (int i = 0; i < 30; ++i) items.push_back({"w" + std::to_string(i), {1 + i % 4, 1 + i % 5}});
  Scheduler live(items, 8);
  Store store = Store::Open(Db());
  Answer other = MakeAnswer(0, "elsewhere", {4}, {1});
  other.drill = kDrillSayIt;
  store.Add(other);  // another drill's answer: left out of the replay
  for (int i = 0; i < 40; ++i) {
    const PracticeItem& item = live.Items()[*live.Next()];
    std::vector<int> answer = item.tones;
    if (i % 3 == 0) answer[1] = answer[1] % 5 + 1;
    store.Add(MakeAnswer(1000 + i, item.key, item.tones, answer));
    live.Record(item.key, answer);
  }
  Scheduler replayed(items, 8);
  EXPECT_EQ(ReplayAnswers(Store::OpenReadOnly(Db()), replayed, kDrillHearAndPick), 40);
  for (int i = 0; i < 20; ++i) {
    const auto next = live.Next();
    ASSERT_EQ(replayed.Next(), next) << "answer " << i;
    live.Record(items[*next].key, items[*next].tones);
    replayed.Record(items[*next].key, items[*next].tones);
  }
  Scheduler all(items, 8);
  EXPECT_EQ(ReplayAnswers(store, all), 41);
  EXPECT_EQ(all.Confusions().Count(4, 1), 1);
}

// The history read in one pass starts a scheduler exactly where replaying
// every answer through Record leaves one: on a made-up history with misses,
// confusions, another drill's judged answers, keys outside the session, odd
// syllable counts and answers stored out of time order.
TEST_F(StoreTest, HistoryStartsTheSchedulerWhereReplayingLeavesIt) {
  std::vector<PracticeItem> items;
  for (int i = 0; i < 30; ++i) items.push_back({"w" + std::to_string(i), {1 + i % 4, 1 + i % 5}});
  items.push_back({"never", {3, 3}});
  std::uint32_t state = 22;
  const auto next = [&](std::uint32_t n) { return ((state = state * 1103515245u + 12345u) >> 16 & 0x7FFFu) % n; };
  {
    Store store = Store::Open(Db());
    for (int i = 0; i < 150; ++i) {
      const bool outside = next(6) == 0;
      const int k = static_cast<int>(next(30));
      const std::string key = outside ? "x" + std::to_string(k % 5) : "w" + std::to_string(k);
      std::vector<int> expected = outside ? std::vector<int>{1 + k % 5} : items[k].tones;
      std::vector<int> answered = expected;
      switch (next(5)) {
        case 0: answered[0] = answered[0] % 5 + 1; break;  // a confusion
        case 1: answered.push_back(2); break;              // a syllable too many
        default: break;
      }
      // Out of time order now and then: the order read is by time.
      Answer a = MakeAnswer(100'000 + i * 1000 - (i % 7 == 3 ? 5500 : 0), key, expected, answered);
      if (next(8) == 0) {
        a.drill = kDrillSayIt;  // the judge decides: right with tones heard otherwise, or wrong
        a.right = !a.right;
      }
      store.Add(a);
    }
    // Last, a miss in the session and then answers outside it: the missed
    // item is due, but the one just asked waits.
    store.Add(MakeAnswer(300'000, "w3", items[3].tones, {1, 4}));
    for (int i = 1; i <= 4; ++i) store.Add(MakeAnswer(300'000 + i, "x1", {2}, {2}));
  }
  const Store store = Store::OpenReadOnly(Db());
  for (const std::string drill : {"", kDrillHearAndPick}) {
    SCOPED_TRACE("drill '" + drill + "'");
    Scheduler replayed(items, 9);
    const auto count = ReplayAnswers(store, replayed, drill);
    const AnswerHistory history = ReadHistory(store, drill);
    Scheduler fast(items, 9, history);
    ASSERT_EQ(fast.AnswerCount(), count);
    EXPECT_EQ(fast.Confusions(), replayed.Confusions());
    EXPECT_GT(fast.Confusions().Count(1, 2) + fast.Confusions().Count(2, 3), 0);
    int missed = 0;
    for (const PracticeItem& item : items) {
      EXPECT_EQ(fast.BoxOf(item.key), replayed.BoxOf(item.key)) << item.key;
      EXPECT_EQ(fast.DueAt(item.key), replayed.DueAt(item.key)) << item.key;
      missed += replayed.BoxOf(item.key) == 0;
    }
    EXPECT_GT(missed, 0);
    EXPECT_FALSE(fast.BoxOf("never"));
    // And both go on asking the same items, misses and all.
    for (int i = 0; i < 60; ++i) {
      const auto asked = replayed.Next();
      ASSERT_EQ(fast.Next(), asked) << "answer " << i;
      std::vector<int> answer = items[*asked].tones;
      if (i % 4 == 1) answer[0] = answer[0] % 4 + 1;
      EXPECT_EQ(fast.Record(items[*asked].key, answer), replayed.Record(items[*asked].key, answer));
    }
  }
  // The history kept beside the answers (made again after the answers stored
  // out of order) is the same.
  EXPECT_EQ(Store::Open(Db()).History(), ReadHistory(store));
  // With only the missed item and a new one, the missed one waits its turn.
  const std::vector<PracticeItem> two{items[3], items.back()};
  Scheduler replayedTwo(two, 9);
  ReplayAnswers(store, replayedTwo);
  ASSERT_EQ(replayedTwo.Next(), 1u);
  EXPECT_EQ(Scheduler(two, 9, ReadHistory(store)).Next(), 1u);
}

// The history kept in the store follows every way answers get there: added in
// order, added out of time order, written by another program, and in a
// database from before it was kept (read as it is, then migrated).
TEST_F(StoreTest, KeptHistoryFollowsTheAnswers) {
  // The ids in time order, as SQLite sorts them.
  const auto idsInTimeOrder = [&] {
    std::vector<std::int64_t> ids;
    sqlite3* db = nullptr;
    sqlite3_open(Db().c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM answers ORDER BY time_ms, id", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return ids;
  };
  const auto expectKept = [&](const char* when) {
    Store store = Store::Open(Db());
    std::vector<std::int64_t> read;
    store.Scan([&](const AnswerRow& a) { read.push_back(a.id); });
    EXPECT_EQ(read, idsInTimeOrder()) << when;
    const AnswerHistory scanned = ReadHistory(store);
    EXPECT_EQ(store.History(), scanned) << when;
    EXPECT_EQ(store.History(), scanned) << when << ", read again";
    EXPECT_EQ(Store::OpenReadOnly(Db()).History(), scanned) << when << ", read only";
  };
  // A version 2 database with answers, as the release before wrote it.
  RawSql(Db(),
         "PRAGMA application_id = 1414754418;"
         "CREATE TABLE answers(id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, drill TEXT NOT NULL,"
         " item TEXT NOT NULL, expected TEXT NOT NULL, answered TEXT NOT NULL, right INTEGER NOT NULL,"
         " response_ms INTEGER);"
         "CREATE INDEX answers_time ON answers(time_ms);"
         "INSERT INTO answers VALUES(1, 5000, 'hear', '你好', '23', '33', 0, 900);"
         "INSERT INTO answers VALUES(2, 4000, 'say', '朋友', '23', '', 1, NULL);"
         "INSERT INTO answers VALUES(3, 6000, 'hear', '你好', '23', '23', 1, 700);"
         "PRAGMA user_version = 2;");
  const std::string v2 = Bytes(Db());
  {
    Store old = Store::OpenReadOnly(Db());
    const AnswerHistory h = old.History();
    EXPECT_EQ(h, ReadHistory(old));
    ASSERT_NE(h.Find("你好"), nullptr);
    EXPECT_EQ(h.Find("你好")->box, 1);  // missed, then right
    EXPECT_EQ(h.AnswerCount(), 3);
  }
  EXPECT_TRUE(Bytes(Db()) == v2) << "changed by reading";
  expectKept("migrated");

  const auto add = [&](std::int64_t timeMs, const std::string& item, std::vector<int> expected,
                       std::vector<int> answered) {
    Store::Open(Db()).Add(MakeAnswer(timeMs, item, std::move(expected), std::move(answered)));
  };
  for (int i = 0; i < 16; ++i) {
    // Right mostly, so boxes climb; a miss now and then.
    const std::vector<int> tones{1 + i % 4, 2};
    add(7000 + i, "w" + std::to_string(i % 4), tones, i % 5 == 4 ? std::vector{3, 3} : tones);
  }
  add(7015, "w0", {1, 2}, {1, 3});  // the same time as the last: read after it
  expectKept("added in order");
  add(6500, "w1", {2, 2}, {2, 2});  // before answers already kept
  expectKept("added before others");
  add(9000, "w2", {1, 5}, {1, 5});
  add(9000, "w1", {1, 5}, {4, 5});
  expectKept("added in order after that");
  const std::string insert = "INSERT INTO answers(time_ms, drill, item, expected, answered, right) VALUES";
  RawSql(Db(), insert + "(9500, 'hear', 'w3', '4', '4', 1)");
  expectKept("written by another program");
  RawSql(Db(), "DELETE FROM answers WHERE id = 5");
  expectKept("one deleted by another program");
  RawSql(Db(), "DELETE FROM answers WHERE id = 6;" + insert + "(9600, 'hear', 'w3', '4', '1', 0)");
  expectKept("one replaced by another program");
}

}  // namespace
}  // namespace tonestaff::progress
