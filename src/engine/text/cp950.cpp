// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/cp950.h"

#include <cerrno>
#include <iconv.h>

#include "engine/text/text.h"
#include "engine/text/unicode.h"

namespace tonestaff {

namespace {

// One converter per direction and thread, opened on first use and kept.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw EncodingError(std::string("iconv cannot convert from ") + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much of in as it can into out; returns false at an input
  // sequence it cannot convert (in then points at it).
  bool Convert(std::string_view& in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[1024];
    while (!in.empty()) {
      char* src = const_cast<char*>(in.data());
      std::size_t srcLeft = in.size();
      char* dst = buffer;
      std::size_t dstLeft = sizeof buffer;
      const std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      const int err = errno;
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      in.remove_prefix(in.size() - srcLeft);
      if (rc != static_cast<std::size_t>(-1)) continue;
      if (err == E2BIG) continue;
      return false;  // EILSEQ or EINVAL: a sequence it cannot take
    }
    return true;
  }

 private:
  iconv_t cd_;
};

// A conversion descriptor may be used by one thread at a time, so each
// thread opens its own on first use.
Converter& ToBig5() {
  thread_local Converter c("CP950", "UTF-8");
  return c;
}
Converter& FromBig5() {
  thread_local Converter c("UTF-8", "CP950");
  return c;
}

// iconv gives every character either one ASCII byte or a pair whose first
// byte is 0x81..0xFE, except a few (U+0080 is the lone byte 0x80) whose
// single byte the engine would take as a lead byte, pairing it with the
// next character. Those are removed; the count of them is returned.
std::size_t DropLoneHighBytes(std::string& big5) {
  std::size_t kept = 0, dropped = 0;
  for (std::size_t i = 0; i < big5.size();) {
    const auto b = static_cast<unsigned char>(big5[i]);
    const std::size_t n = b < 0x80 ? 1 : (b == 0x80 || b == 0xFF || i + 1 == big5.size()) ? 0 : 2;
    if (n == 0) {
      ++dropped;
      ++i;
      continue;
    }
    for (std::size_t k = 0; k < n; ++k) big5[kept++] = big5[i + k];
    i += n;
  }
  big5.resize(kept);
  return dropped;
}

}  // namespace

Cp950Result Utf8ToCp950(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) throw EncodingError("the text is not valid UTF-8");
  Cp950Result result;
  result.big5.reserve(utf8.size());
  while (!ToBig5().Convert(utf8, result.big5)) {
    // A character code page 950 lacks: leave it out and go on after it.
    std::size_t next = 0;
    NextCodePoint(utf8, next);
    utf8.remove_prefix(next < utf8.size() ? next : utf8.size());
    ++result.dropped;
  }
  result.dropped += DropLoneHighBytes(result.big5);
  return result;
}

std::optional<std::string> CodePointToCp950(char32_t cp) {
  std::string utf8;
  AppendUtf8(utf8, cp);
  std::string_view in = utf8;
  std::string out;
  if (!ToBig5().Convert(in, out) || DropLoneHighBytes(out) > 0) return std::nullopt;
  return out;
}

std::string Cp950ToUtf8(std::string_view big5) {
  std::string out;
  out.reserve(big5.size() * 2);
  while (!FromBig5().Convert(big5, out)) {
    out += "\xEF\xBF\xBD"; /* U+FFFD */
    const bool pair = IsLeadByte(static_cast<unsigned char>(big5.front())) && big5.size() >= 2;
    big5.remove_prefix(pair ? 2 : 1);
  }
  return out;
}

}  // namespace tonestaff
