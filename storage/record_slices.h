// Reading a whole table in record order for bulk work (pack, index builds): 1 MB per read,
// one system call per slice instead of one per record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "storage/dbf_file.h"

namespace kelvo {

// Records 1 to `count` of `table` in order: `each(n, record bytes)`, the bytes valid until
// `each` returns.
template <class Fn>
void eachRecord(DbfFile& table, std::uint32_t count, Fn&& each) {
  const std::size_t len = static_cast<std::size_t>(table.recordLength());
  const std::uint32_t slice = std::max<std::uint32_t>(1, static_cast<std::uint32_t>((1u << 20) / len));
  std::string chunk;
  for (std::uint32_t first = 1; first <= count; first += slice) {
    const std::uint32_t take = std::min(slice, count - first + 1);
    chunk.resize(static_cast<std::size_t>(take) * len);
    table.readRecords(first, take, chunk.data());
    for (std::uint32_t i = 0; i < take; ++i) each(first + i, chunk.data() + static_cast<std::size_t>(i) * len);
  }
}

}  // namespace kelvo
