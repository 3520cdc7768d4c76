// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/s2t.h"

#include <mutex>
#include <stdexcept>

#include <opencc/opencc.h>

namespace tonestaff {

namespace {

// An OpenCC converter: open, convert, close.
class Converter {
 public:
  explicit Converter(const char* config) : od_(opencc_open(config)) {
    if (od_ == reinterpret_cast<opencc_t>(-1)) {
      const char* why = opencc_error();
      throw std::runtime_error(std::string("OpenCC cannot load ") + config + (why ? std::string(": ") + why : ""));
    }
  }
  ~Converter() { opencc_close(od_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::string Convert(std::string_view utf8) const {
    if (utf8.empty()) return {};
    char* out = opencc_convert_utf8(od_, utf8.data(), utf8.size());
    if (out == nullptr) throw std::runtime_error("OpenCC could not convert the text");
    std::string result(out);
    opencc_convert_utf8_free(out);
    return result;
  }

 private:
  opencc_t od_;
};

}  // namespace

struct SimplifiedToTraditional::Converters {
  // Plain s2t tells whether the line holds a Simplified character at all.
  Converter plain{"s2t.json"};
  Converter taiwan{"s2twp.json"};
};

SimplifiedToTraditional::SimplifiedToTraditional() : converters_(std::make_unique<Converters>()) {}
SimplifiedToTraditional::~SimplifiedToTraditional() = default;

std::string SimplifiedToTraditional::Convert(std::string_view utf8) const {
  if (converters_->plain.Convert(utf8) == utf8) return std::string(utf8);
  return converters_->taiwan.Convert(utf8);
}

const SimplifiedToTraditional* SharedS2T(std::string* error) {
  static std::once_flag once;
  static std::unique_ptr<SimplifiedToTraditional> shared;
  static std::string failure;
  std::call_once(once, [] {
    try {
      shared = std::make_unique<SimplifiedToTraditional>();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  if (!shared && error) *error = failure;
  return shared.get();
}

}  // namespace tonestaff
