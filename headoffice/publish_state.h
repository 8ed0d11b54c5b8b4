// What a site last published to one head office database, kept beside the site's tables so
// that the next publish sends only the records that changed since.
//
// For each published table: a signature of what the rows are made from (the table's fields,
// and for wdata the decimals of its amounts), and per record number the digest of the
// record's bytes as sent, the digest of its identity key and its count n (publish.h).
// The state belongs to one database and one point in its history: the database's identity
// and the site's publish serial recorded by the commit that sent it. A state whose database
// or serial is not the one found at head office is ignored (the table is then read and sent
// whole), so a state that is old, lost, or written for another database can cost time but
// never leave head office different from the site.
// Costs: 28 bytes a record in memory and on disk; loading and saving read or write the file
// once and check a digest of it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::headoffice {

using RecordDigest = std::array<unsigned char, 16>;

// A 16-byte digest of a record's bytes (fast, not cryptographic), and an 8-byte digest of
// an identity key.
RecordDigest recordDigest(std::string_view bytes);
std::uint64_t keyDigest(std::string_view key);

struct RecordMark {
  RecordDigest bytes{};
  std::uint64_t key = 0;
  std::uint32_t n = 0;
};

struct TableState {
  std::string signature;
  std::vector<RecordMark> records;  // by record number - 1
};

struct PublishState {
  std::string database;  // the identity of the database and the site's place in it
  std::int64_t serial = 0;
  std::map<std::string, TableState> tables;  // by table name at head office
};

// The file of the state for `database` (any text naming it) in `dir`.
std::filesystem::path stateFile(const std::filesystem::path& dir, std::string_view database);

// The state in `file`; nothing when there is none, or it is damaged or of another format.
std::optional<PublishState> loadState(const std::filesystem::path& file);
// Writes `state` to `file` in place of the earlier one (temporary file, then rename).
// Throws std::system_error.
void saveState(const std::filesystem::path& file, const PublishState& state);

}  // namespace kelvo::headoffice
