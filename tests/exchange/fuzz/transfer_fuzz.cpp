// Feeds arbitrary bytes to the transfer record reader twice: as a received line, and as
// the body of a line whose checksum and CR LF are made right, so that the fuzzer reaches
// the length, number and date checks. A record the reader accepts must have every field
// of its layout and a key; any crash, sanitizer report or exception is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exchange/transfer_record.h"

namespace {

void check(std::string_view line) {
  for (std::string_view selection : {"111111111", "1        ", " 1 1 1 1 "}) {
    kelvo::exchange::ReadLine r = kelvo::exchange::readTransferRecord(line, selection);
    if (r.kind != kelvo::exchange::LineKind::Record) continue;
    const auto& layout = kelvo::exchange::recordLayout(r.record.type);
    if (r.record.values.size() != layout.fields.size() || r.record.key.empty()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  check(raw);
  std::string line(raw);
  char sum[16];
  std::snprintf(sum, sizeof sum, "%6ld", kelvo::exchange::checksum(line));
  line += sum;
  line += "\r\n";
  check(line);
  return 0;
}
