// One DBF table file (dBASE III layout): 32-byte header, 32-byte field descriptors, 0x0D,
// fixed-length records led by the deletion flag, one 0x1A after the last record.
//
// DbfFile is plain file access with no locks and no record cache: it validates the header
// when the file is opened (a damaged file raises a RuntimeError naming the file and the
// fault, before anything is written), reads and writes whole records by number, and appends.
// The record count is cached from the last header read; refreshCount() reads it again,
// which is what a shared user does under the lock that makes the count meaningful.
// All file work goes through the Env it was opened with.
// Costs: one pread/pwrite per record touched, one small pread per refreshCount().
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/env.h"
#include "storage/dbf_field.h"

namespace kelvo {

class DbfFile {
 public:
  // Writes a new, empty table at `path`, replacing an earlier file only once the new one is
  // complete on disk. Throws RuntimeError (kCreate) naming the file.
  static void create(const std::filesystem::path& path, const FieldList& fields, Date today,
                     Env& env = Env::system());

  // Opens an existing table for reading and writing (only reading with `readOnly`: a backup
  // on read-only media; every write then fails). Throws RuntimeError: kOpen with the OS code
  // (access denied is quiet, so a retry loop may try again), or kCorruption when the header
  // does not describe the file.
  static std::unique_ptr<DbfFile> open(const std::filesystem::path& path, Env& env = Env::system(),
                                       bool readOnly = false);
  // The same over a file already open (the work area opens it first to take its locks and
  // roll back a journal left behind before the header is checked).
  static std::unique_ptr<DbfFile> adopt(const std::filesystem::path& path, std::unique_ptr<File> file,
                                        bool readOnly = false);

  const std::filesystem::path& path() const { return path_; }
  // The open file: its locks are the table's (docs/locking.md).
  File& file() { return *file_; }
  bool readOnly() const { return readOnly_; }
  const std::vector<DbfField>& fields() const { return fields_; }
  // Index of the field called `name` (any case), -1 when there is none.
  int fieldIndex(std::string_view name) const;
  int recordLength() const { return recordLength_; }
  int headerLength() const { return headerLength_; }

  std::uint32_t recordCount() const { return count_; }
  // Reads the record count from the header again and checks it against the file size.
  std::uint32_t refreshCount();
  // Sets the cached count (an exclusive user that appends writes the header later).
  void setCount(std::uint32_t n) { count_ = n; }

  // Whole record `n` (1-based) into `buf` (recordLength() bytes).
  void readRecord(std::uint32_t n, char* buf);
  // Records first .. first+count-1 into `buf` (count x recordLength() bytes) in one read.
  void readRecords(std::uint32_t first, std::uint32_t count, char* buf);
  // With `endMark` the end-of-file mark follows in the same write (a new last record).
  void writeRecord(std::uint32_t n, const char* buf, bool endMark = false);
  // Records first .. first+count-1 from `buf` in one write (they exist already).
  void writeRecords(std::uint32_t first, std::uint32_t count, const char* buf);
  // Writes `buf` as record count+1 followed by the end-of-file mark and returns its number.
  // With `updateHeader` the header's count and date follow at once, so other users see the
  // record; a failed write leaves the file as it was.
  std::uint32_t appendRecord(const char* buf, Date today, bool updateHeader);
  // The same for `n` records one after another in `buf`, in one write; returns the number
  // of the last one.
  std::uint32_t appendRecords(const char* buf, std::uint32_t n, Date today, bool updateHeader);
  // Writes the cached count and `today` into the header.
  void writeHeader(Date today);
  // Cuts the file after record `count` (pack) and writes the end-of-file mark.
  void truncateTo(std::uint32_t count, Date today);
  // fdatasync.
  void sync();

  [[noreturn]] void fail(int genCode, std::string description, int osCode = 0) const;

 private:
  DbfFile() = default;
  std::filesystem::path path_;
  std::uint64_t fileSize();
  std::size_t readAt(std::uint64_t at, char* buf, std::size_t n);
  void writeAt(std::uint64_t at, const char* buf, std::size_t n);

  std::unique_ptr<File> file_;
  bool readOnly_ = false;
  std::vector<DbfField> fields_;
  int recordLength_ = 0;
  int headerLength_ = 0;
  std::uint32_t count_ = 0;
};

// The bytes of an empty table with these fields (header, descriptors, terminator, 0x1A).
std::string dbfHeaderBytes(const FieldList& fields, std::uint32_t count, Date today);

}  // namespace kelvo
