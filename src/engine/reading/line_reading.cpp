// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/line_reading.h"

#include "engine/reading/refine.h"

namespace tonestaff {

namespace {

// Records the walk as one CharReading per character. Single runs get each character's default
// reading, and word runs get the readings their row gives, along with the word and the character's
// place in it.
class LineCollector : public SegmentSink {
 public:
  explicit LineCollector(const Tables& tables) : tables_(tables) {}

  void BeginSlots() override { readings_.clear(); }
  void ShowSingleRun(std::string_view text) override {
    // Steps two bytes at a time, so a trailing odd byte gives no reading: five bytes yield two
    // entries.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
      const std::string_view ch = text.substr(i, 2);
      readings_.push_back({Big5Text(ch), LookupReading(tables_, ch), {}, -1});
    }
  }
  void ShowWordRun(const CizuRow& row) override {
    auto readings = ReadingsOfWord(row);
    for (std::size_t k = 0; k < readings.size(); ++k) {
      readings_.push_back({readings[k].CurChar, std::move(readings[k]), row.Word, static_cast<int>(k)});
    }
  }
  void FinishSlots() override {}

  // Moves the readings out, so it is meant to be called once, after the walk.
  std::vector<CharReading> Take() { return std::move(readings_); }

 private:
  const Tables& tables_;
  std::vector<CharReading> readings_;
};

}  // namespace

void TeeSink::BeginSlots() {
  first_.BeginSlots();
  second_.BeginSlots();
}
void TeeSink::ShowSingleRun(std::string_view text) {
  first_.ShowSingleRun(text);
  second_.ShowSingleRun(text);
}
void TeeSink::ShowWordRun(const CizuRow& row) {
  first_.ShowWordRun(row);
  second_.ShowWordRun(row);
}
void TeeSink::FinishSlots() {
  first_.FinishSlots();
  second_.FinishSlots();
}

std::vector<CharReading> WalkLine(const Tables& tables, std::string_view text, SegmentSink* display) {
  LineCollector collector(tables);
  // Without a display, the collector is the walk's only sink. Either way, ProcessInput may throw
  // after the collector has already seen the earlier segments.
  if (display) {
    // The collector goes first: when a malformed table number stops the walk,
    // the display has seen no more than the readings collected.
    TeeSink tee(collector, *display);
    ProcessInput(tables, text, tee);
  } else {
    ProcessInput(tables, text, collector);
  }
  return collector.Take();
}

std::vector<CharReading> ReadLine(const Tables& tables, std::string_view text, const Refiner* refiner) {
  std::vector<CharReading> line = WalkLine(tables, text);
  if (refiner) refiner->Apply(text, line);
  return line;
}

}  // namespace tonestaff
