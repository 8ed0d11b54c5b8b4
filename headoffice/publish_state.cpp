/*
 * Saves and reloads, per database, one 16-byte digest for each site record, so a publish can tell
 * which records changed since the last one. A state file holds the magic line, the database text,
 * a serial, the table count, and per table its name, signature, record count and marks. A 16-byte
 * check over all of that closes the file. loadState reads the layout in the order saveState writes
 * it and returns nothing on any mismatch. recordDigest serves both the records and the file check,
 * while keyDigest and stateFile take 8 bytes of libsodium's generic hash.
 */
#include "headoffice/publish_state.h"

#include <sodium.h>

#include <cstring>
#include <fstream>

#include "core/env.h"

namespace kelvo::headoffice {

namespace {

// The file begins with this line; a file of another layout is ignored.
constexpr std::string_view kMagic = "kelvo publish state 1\n";
// One mark per record: 16 bytes of digest, 8 of key digest and 4 of n, 28 bytes in all, in the
// order loadState copies them out.
constexpr std::size_t kMarkSize = 16 + 8 + 4;
constexpr std::size_t kCheckSize = 16;

// Appends the raw bytes of v in the machine's byte order, so the file fits only a machine that
// lays integers out the same way.
template <typename T>
void put(std::string& out, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.append(b, sizeof(T));
}
// A 32-bit length, then the bytes: "ab" becomes the four bytes of 2 followed by 'a' and 'b'.
void putText(std::string& out, std::string_view s) {
  put<std::uint32_t>(out, static_cast<std::uint32_t>(s.size()));
  out.append(s);
}

// Reads from a loaded file; every read checks that the bytes are there.
struct Reader {
  std::string_view in;
  bool ok = true;
  // A short read clears ok and yields zero; callers check ok after a run of reads rather than
  // after each one.
  template <typename T>
  T get() {
    T v{};
    if (in.size() < sizeof(T)) {
      ok = false;
      return v;
    }
    std::memcpy(&v, in.data(), sizeof(T));
    in.remove_prefix(sizeof(T));
    return v;
  }
  std::string text() {
    auto n = get<std::uint32_t>();
    if (!ok || in.size() < n) {
      ok = false;
      return {};
    }
    std::string s(in.substr(0, n));
    in.remove_prefix(n);
    return s;
  }
};

// r must lie in 1..63, since a shift by 64 is undefined; the only callers pass 27, 31 and 33.
std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
std::uint64_t finalMix(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

}  // namespace

RecordDigest recordDigest(std::string_view bytes);

namespace {

// The file's own check against damage (a disk that lost a write, a hand that edited it).
RecordDigest check(std::string_view bytes) { return recordDigest(bytes); }

}  // namespace

// MurmurHash3 (x64, 128 bits): a million records a second costs a fraction of what a
// cryptographic digest would, and two different records meet by chance about once in 2^128.
// It guards against accidents, not against someone who makes records collide on purpose, who
// could as well change the site's data itself.
RecordDigest recordDigest(std::string_view bytes) {
  const std::uint64_t c1 = 0x87c37b91114253d5ULL, c2 = 0x4cf5ad432745937fULL;
  std::uint64_t h1 = 0, h2 = 0;
  // whole is false only for the last, partial block, which skips the rotate-and-add step on h1 and
  // h2.
  auto mixBlock = [&](std::uint64_t k1, std::uint64_t k2, bool whole) {
    k1 *= c1;
    k1 = rotl(k1, 31);
    k1 *= c2;
    h1 ^= k1;
    if (whole) {
      h1 = rotl(h1, 27);
      h1 += h2;
      h1 = h1 * 5 + 0x52dce729;
    }
    k2 *= c2;
    k2 = rotl(k2, 33);
    k2 *= c1;
    h2 ^= k2;
    if (whole) {
      h2 = rotl(h2, 31);
      h2 += h1;
      h2 = h2 * 5 + 0x38495ab5;
    }
  };
  const char* p = bytes.data();
  const std::size_t blocks = bytes.size() / 16;
  for (std::size_t i = 0; i < blocks; ++i, p += 16) {
    std::uint64_t k1, k2;
    std::memcpy(&k1, p, 8);
    std::memcpy(&k2, p + 8, 8);
    mixBlock(k1, k2, true);
  }
  // The tail is padded with zeros: a 20-byte input gives one whole block and 4 bytes plus 12
  // zeros. The size folded in below keeps it apart from an input ending in real zeros.
  if (std::size_t rest = bytes.size() % 16) {
    unsigned char tail[16] = {};
    std::memcpy(tail, p, rest);
    std::uint64_t k1, k2;
    std::memcpy(&k1, tail, 8);
    std::memcpy(&k2, tail + 8, 8);
    mixBlock(k1, k2, false);
  }
  h1 ^= bytes.size();
  h2 ^= bytes.size();
  h1 += h2;
  h2 += h1;
  h1 = finalMix(h1);
  h2 = finalMix(h2);
  h1 += h2;
  h2 += h1;
  RecordDigest d;
  std::memcpy(d.data(), &h1, 8);
  std::memcpy(d.data() + 8, &h2, 8);
  return d;
}

std::uint64_t keyDigest(std::string_view key) {
  unsigned char d[8];
  crypto_generichash(d, sizeof d, reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr, 0);
  std::uint64_t v;
  std::memcpy(&v, d, sizeof v);
  return v;
}

// 8 digest bytes become 16 hex characters; sodium_bin2hex needs 17 bytes of room for the
// terminating zero.
std::filesystem::path stateFile(const std::filesystem::path& dir, std::string_view database) {
  unsigned char d[8];
  crypto_generichash(d, sizeof d, reinterpret_cast<const unsigned char*>(database.data()), database.size(), nullptr, 0);
  char hex[17];
  sodium_bin2hex(hex, sizeof hex, d, sizeof d);
  return dir / ("publish-" + std::string(hex) + ".state");
}

std::optional<PublishState> loadState(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return std::nullopt;
  std::ifstream f(file, std::ios::binary);
  if (!f) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  // Anything too short for the magic line and the check, or with another first line, counts as no
  // state.
  if (bytes.size() < kMagic.size() + kCheckSize || bytes.compare(0, kMagic.size(), kMagic) != 0) return std::nullopt;
  std::string_view body(bytes.data(), bytes.size() - kCheckSize);
  // The check covers everything before the last 16 bytes, magic line included, as saveState
  // computed it.
  if (check(body) != [&] {
        RecordDigest d;
        std::memcpy(d.data(), bytes.data() + body.size(), kCheckSize);
        return d;
      }())
    return std::nullopt;
  Reader r{body.substr(kMagic.size())};
  PublishState s;
  s.database = r.text();
  s.serial = r.get<std::int64_t>();
  auto tables = r.get<std::uint32_t>();
  for (std::uint32_t t = 0; r.ok && t < tables; ++t) {
    std::string name = r.text();
    TableState& ts = s.tables[name];
    ts.signature = r.text();
    auto count = r.get<std::uint32_t>();
    // The count is tested against the bytes left before resizing, so a damaged count cannot force
    // a huge allocation.
    if (!r.ok || r.in.size() < std::size_t(count) * kMarkSize) return std::nullopt;
    ts.records.resize(count);
    for (RecordMark& m : ts.records) {
      std::memcpy(m.bytes.data(), r.in.data(), 16);
      std::memcpy(&m.key, r.in.data() + 16, 8);
      std::memcpy(&m.n, r.in.data() + 24, 4);
      r.in.remove_prefix(kMarkSize);
    }
  }
  // Bytes left over after the last table also reject the file.
  if (!r.ok || !r.in.empty()) return std::nullopt;
  return s;
}

void saveState(const std::filesystem::path& file, const PublishState& state) {
  std::string out(kMagic);
  std::size_t records = 0;
  for (const auto& [name, t] : state.tables) records += t.records.size();
  out.reserve(out.size() + 256 + records * kMarkSize + kCheckSize);
  putText(out, state.database);
  put<std::int64_t>(out, state.serial);
  put<std::uint32_t>(out, static_cast<std::uint32_t>(state.tables.size()));
  for (const auto& [name, t] : state.tables) {
    putText(out, name);
    putText(out, t.signature);
    put<std::uint32_t>(out, static_cast<std::uint32_t>(t.records.size()));
    for (const RecordMark& m : t.records) {
      out.append(reinterpret_cast<const char*>(m.bytes.data()), 16);
      put(out, m.key);
      put(out, m.n);
    }
  }
  // The check is taken over the finished body, magic line included, so loadState can verify it
  // before parsing.
  RecordDigest d = check(out);
  out.append(reinterpret_cast<const char*>(d.data()), d.size());
  writeFileAtomically(file, out);
}

}  // namespace kelvo::headoffice
