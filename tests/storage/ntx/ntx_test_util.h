// Helpers shared by the NTX tests: keys of a fixed width, a sorted model of the index, and
// the error code a RuntimeError carries.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "storage/ntx/ntx_file.h"

namespace kelvo::test {

using ModelEntry = std::pair<std::string, std::uint32_t>;
using Model = std::set<ModelEntry>;  // (key, recno): unique pairs, in index order

inline std::string numberKey(std::uint64_t n, int width) {
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return s.substr(s.size() - width);
}

// Keys over a small alphabet so that duplicates and shared prefixes are common.
inline std::string randomKey(std::mt19937& rng, int width, int alphabet = 6) {
  std::string k(width, ' ');
  std::uniform_int_distribution<int> d(0, alphabet - 1);
  for (char& c : k) c = static_cast<char>('A' + d(rng));
  return k;
}

inline std::vector<ModelEntry> asPairs(const std::vector<NtxEntry>& es) {
  std::vector<ModelEntry> out;
  for (const auto& e : es) out.emplace_back(e.key, e.recno);
  return out;
}

inline std::vector<ModelEntry> asPairs(const Model& m) { return {m.begin(), m.end()}; }

// The general code of the RuntimeError `f` throws, and its text; -1 when it throws none.
inline std::pair<int, std::string> errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return {e.description().genCode, e.what()};
  }
  return {-1, {}};
}

}  // namespace kelvo::test
