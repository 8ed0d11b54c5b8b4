#include "core/cp874.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kelvo {

namespace {

// One iconv conversion descriptor for the length of one call: conversions are short and
// iconv_t is not safe to share between threads, so nothing is kept between calls.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Converts; on a bad sequence calls onBad(offset) which returns the replacement to emit
  // (or throws), then skips `skip` input bytes.
  template <class OnBad>
  std::string run(std::string_view in, OnBad onBad) {
    std::string out;
    out.resize(in.size() * 3 + 8);
    char* inp = const_cast<char*>(in.data());
    std::size_t inleft = in.size();
    std::size_t outpos = 0;
    while (inleft > 0) {
      char* outp = out.data() + outpos;
      std::size_t outleft = out.size() - outpos;
      std::size_t r = iconv(cd_, &inp, &inleft, &outp, &outleft);
      outpos = static_cast<std::size_t>(outp - out.data());
      if (r != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // EILSEQ or EINVAL (truncated sequence at the end): a bad byte at inp.
      std::size_t offset = static_cast<std::size_t>(inp - in.data());
      std::string repl = onBad(offset);
      if (outpos + repl.size() > out.size()) out.resize(out.size() * 2 + repl.size());
      std::memcpy(out.data() + outpos, repl.data(), repl.size());
      outpos += repl.size();
      ++inp;
      --inleft;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(outpos);
    return out;
  }

 private:
  iconv_t cd_;
};

bool isAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string toCp874(std::string_view utf8) {
  if (isAscii(utf8)) return std::string(utf8);
  Iconv cv("CP874", "UTF-8");
  return cv.run(utf8, [](std::size_t off) -> std::string {
    throw TextConversionError("text holds a character that code page 874 cannot hold (byte " +
                                  std::to_string(off + 1) + ")",
                              off);
  });
}

std::string toCp874Lossy(std::string_view utf8) {
  if (isAscii(utf8)) return std::string(utf8);
  Iconv cv("CP874", "UTF-8");
  return cv.run(utf8, [](std::size_t) { return std::string("?"); });
}

std::string toUtf8(std::string_view cp874) {
  if (isAscii(cp874)) return std::string(cp874);
  Iconv cv("UTF-8", "CP874");
  return cv.run(cp874, [&](std::size_t off) -> std::string {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(cp874[off]));
    throw TextConversionError(std::string("byte 0x") + hex + " at position " + std::to_string(off + 1) +
                                  " is not a code page 874 character",
                              off);
  });
}

std::string toUtf8Lossy(std::string_view cp874) {
  if (isAscii(cp874)) return std::string(cp874);
  Iconv cv("UTF-8", "CP874");
  return cv.run(cp874, [](std::size_t) { return std::string("\xEF\xBF\xBD"); });
}

}  // namespace kelvo
