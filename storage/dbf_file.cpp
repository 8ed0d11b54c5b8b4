/*
 * Creates, opens and reads or writes dBASE table files through an Env and File pair, raising every
 * failure as a RuntimeError built by storageError. open wraps Env::open, and adopt checks the
 * header and the field descriptors against the file size before any record is read. The DbfFile
 * then caches the header length, record length and record count. Records are numbered from 1 and
 * follow the header back to back, and the data ends with a 0x1A byte that appends and truncations
 * keep in place. Header bytes 1 to 7 hold the last-update date and the record count, which are
 * always rewritten together.
 */
#include "storage/dbf_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/error.h"
#include "core/little_endian.h"
#include "core/text.h"
#include "storage/storage_error.h"

namespace kelvo {

namespace {

void putDate(char* p, Date d) {
  // The year 2024 is stored as 124; an empty date is stored as 0, 1, 1.
  p[0] = static_cast<char>(d.empty() ? 0 : (d.year() - 1900) & 0xFF);
  p[1] = static_cast<char>(d.empty() ? 1 : d.month());
  p[2] = static_cast<char>(d.empty() ? 1 : d.day());
}

// Maps the general error code to the storage subsystem's code; any code not listed counts as
// corruption.
int subCodeFor(int genCode) {
  switch (genCode) {
    case gencode::kOpen: return storagecode::kOpen;
    case gencode::kCreate: return storagecode::kCreate;
    case gencode::kRead: return storagecode::kRead;
    case gencode::kWrite: return storagecode::kWrite;
    default: return storagecode::kCorrupt;
  }
}

// The classic codes the error handler knows, from errno.
int osCodeOf(int err) {
  // Any errno not listed maps to 0.
  switch (err) {
    case ENOENT: return 2;
    case EACCES:
    case EPERM:
    case EROFS: return oscode::kAccessDenied;
    case EMFILE:
    case ENFILE: return 4;
    default: return 0;
  }
}

[[noreturn]] void raiseFor(const std::filesystem::path& path, int genCode, std::string description, int osCode,
                           const char* operation = "") {
  ErrorDescription d = storageError(genCode, subCodeFor(genCode), std::move(description), path.string());
  d.osCode = osCode;
  d.operation = operation;
  // Only an open refused for want of access may continue quietly (the retry loops).
  d.canDefault = genCode == gencode::kOpen && osCode == oscode::kAccessDenied;
  throw RuntimeError(std::move(d));
}

}  // namespace

std::string dbfHeaderBytes(const FieldList& fields, std::uint32_t count, Date today) {
  // Three fields give 32 + 96 + 1 = 129 bytes: the fixed header, one 32-byte descriptor per field
  // and the 0x0D terminator.
  int headerLength = 32 + 32 * static_cast<int>(fields.size()) + 1;
  int recordLength = 1;
  for (const DbfField& f : fields) recordLength += f.width;
  std::string h(static_cast<std::size_t>(headerLength), '\0');
  h[0] = 0x03;  // dBASE III, no memo file
  putDate(&h[1], today);
  le::put32(&h[4], count);
  le::put16(&h[8], static_cast<std::uint16_t>(headerLength));
  le::put16(&h[10], static_cast<std::uint16_t>(recordLength));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    char* d = &h[32 + 32 * i];
    std::string name = upperAscii(fields[i].name);
    // Names longer than 10 characters are cut, so byte 10 stays zero and ends the name.
    std::memcpy(d, name.data(), std::min<std::size_t>(name.size(), 10));
    d[11] = fields[i].type;
    d[16] = static_cast<char>(fields[i].width & 0xFF);
    d[17] = static_cast<char>(fields[i].decimals & 0xFF);
  }
  h[static_cast<std::size_t>(headerLength - 1)] = 0x0D;
  return h;
}

void DbfFile::create(const std::filesystem::path& path, const FieldList& fields, Date today, Env& env) {
  // The list is checked before anything is written, so a bad list creates no file.
  if (std::string why = checkFieldList(fields); !why.empty())
    raiseFor(path, gencode::kCreate, "Create error: " + why, 0, "CREATE");
  std::string bytes = dbfHeaderBytes(fields, 0, today);
  // A new table has no records, so the end mark follows the header directly.
  bytes.push_back(0x1A);
  try {
    writeFileAtomically(env, path, bytes);
  } catch (const std::system_error& e) {
    raiseFor(path, gencode::kCreate, std::string("Create error: ") + std::strerror(e.code().value()),
             osCodeOf(e.code().value()), "CREATE");
  }
}

std::unique_ptr<DbfFile> DbfFile::open(const std::filesystem::path& path, Env& env, bool readOnly) {
  std::unique_ptr<File> f;
  try {
    f = env.open(path, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite);
  } catch (const std::system_error& e) {
    int err = e.code().value();
    raiseFor(path, gencode::kOpen, std::string("Open error: ") + std::strerror(err), osCodeOf(err), "USE");
  }
  return adopt(path, std::move(f), readOnly);
}

std::unique_ptr<DbfFile> DbfFile::adopt(const std::filesystem::path& path, std::unique_ptr<File> file, bool readOnly) {
  std::unique_ptr<DbfFile> t(new DbfFile);
  t->path_ = path;
  t->file_ = std::move(file);
  t->readOnly_ = readOnly;
  std::uint64_t size = t->fileSize();
  if (std::filesystem::is_directory(path)) t->fail(gencode::kCorruption, "Corruption detected: not a regular file");
  char h[32];
  if (t->readAt(0, h, 32) != 32)
    t->fail(gencode::kCorruption, "Corruption detected: file too short for a table header");
  unsigned char version = static_cast<unsigned char>(h[0]);
  // Accepts a first byte whose low three bits are 3 (0x03, 0x83 and others), and also 0x30 or
  // 0x31.
  if ((version & 0x07) != 0x03 && version != 0x30 && version != 0x31)
    t->fail(gencode::kCorruption, "Corruption detected: not a DBF table (first byte " + std::to_string(version) + ")");
  t->headerLength_ = le::get16(h + 8);
  t->recordLength_ = le::get16(h + 10);
  t->count_ = le::get32(h + 4);
  // At least one 32-byte descriptor and its terminator must follow the 32-byte header, and the
  // header may not be longer than the file.
  if (t->headerLength_ < 33 + 32 || t->headerLength_ > static_cast<long long>(size))
    t->fail(gencode::kCorruption, "Corruption detected: header length " + std::to_string(t->headerLength_) +
                                      " does not fit the file");
  std::string desc(static_cast<std::size_t>(t->headerLength_ - 32), '\0');
  if (t->readAt(32, desc.data(), desc.size()) != desc.size())
    t->fail(gencode::kCorruption, "Corruption detected: field descriptors cut short");
  int offset = 1;
  bool terminated = false;
  for (std::size_t at = 0; at < desc.size(); at += 32) {
    // The terminator is looked for only at the start of each 32-byte slot; any bytes after it are
    // ignored.
    if (desc[at] == 0x0D) {
      terminated = true;
      break;
    }
    // A partial last slot with no terminator ends the loop, and the table is then reported as
    // unterminated.
    if (at + 32 > desc.size()) break;
    const char* d = desc.data() + at;
    DbfField f;
    // A name is at most 11 bytes and ends at the first NUL.
    f.name.assign(d, strnlen(d, 11));
    f.name = upperAscii(f.name);
    f.type = d[11];
    f.width = static_cast<unsigned char>(d[16]);
    f.decimals = static_cast<unsigned char>(d[17]);
    if (f.type == 'C' && f.decimals > 0) {  // wide text fields keep the high byte in "decimals"
      // A width byte of 44 with 1 in the decimals byte gives a 300-byte text field.
      f.width += f.decimals * 256;
      f.decimals = 0;
    }
    if (f.name.empty() || f.width <= 0)
      t->fail(gencode::kCorruption, "Corruption detected: field descriptor " + std::to_string(at / 32 + 1) +
                                        " is not valid");
    if ((f.type == 'D' && f.width != 8))
      t->fail(gencode::kCorruption, "Corruption detected: date field " + f.name + " is not 8 wide");
    // Offsets start at 1, after the deletion flag, and the fields lie in descriptor order with no
    // gaps.
    f.offset = offset;
    offset += f.width;
    t->fields_.push_back(std::move(f));
  }
  if (!terminated) t->fail(gencode::kCorruption, "Corruption detected: field descriptors are not terminated");
  if (t->fields_.empty()) t->fail(gencode::kCorruption, "Corruption detected: the table has no fields");
  // The header's record length must equal 1 plus all the widths; otherwise the offsets would
  // misread every record.
  if (offset != t->recordLength_)
    t->fail(gencode::kCorruption, "Corruption detected: record length " + std::to_string(t->recordLength_) +
                                      " does not match the fields (" + std::to_string(offset) + ")");
  long long needed = static_cast<long long>(t->headerLength_) +
                     static_cast<long long>(t->count_) * static_cast<long long>(t->recordLength_);
  // The header's count may not claim more records than the file has bytes for. Whether the end
  // mark is present is not checked.
  if (needed > static_cast<long long>(size))
    t->fail(gencode::kCorruption, "Corruption detected: record count " + std::to_string(t->count_) +
                                      " is beyond the end of the file");
  return t;
}

// Matches names without regard to case; gives -1 when no field has the name.
int DbfFile::fieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (iequals(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

void DbfFile::fail(int genCode, std::string description, int osCode) const {
  raiseFor(path_, genCode, std::move(description), osCode);
}

std::uint32_t DbfFile::refreshCount() {
  char b[4];
  if (readAt(4, b, 4) != 4) fail(gencode::kCorruption, "Corruption detected: header cut short");
  std::uint32_t n = le::get32(b);
  // Rereads the count from the header so that records appended through another handle become
  // visible. A new count that the file cannot hold raises corruption and leaves the cached count
  // as it was.
  if (n != count_) {
    if (static_cast<long long>(headerLength_) + static_cast<long long>(n) * recordLength_ >
        static_cast<long long>(fileSize()))
      fail(gencode::kCorruption, "Corruption detected: record count " + std::to_string(n) +
                                     " is beyond the end of the file");
    count_ = n;
  }
  return count_;
}

void DbfFile::readRecord(std::uint32_t n, char* buf) {
  // Record n starts at headerLength + (n - 1) * recordLength. With a 129-byte header and 21-byte
  // records, record 3 starts at 171.
  off_t at = headerLength_ + static_cast<off_t>(n - 1) * recordLength_;
  // A short read means the record lies past the end of the file.
  if (readAt(at, buf, static_cast<std::size_t>(recordLength_)) != static_cast<std::size_t>(recordLength_))
    fail(gencode::kCorruption, "Corruption detected: record " + std::to_string(n) + " is beyond the end of the file");
}

void DbfFile::readRecords(std::uint32_t first, std::uint32_t count, char* buf) {
  off_t at = headerLength_ + static_cast<off_t>(first - 1) * recordLength_;
  std::size_t want = static_cast<std::size_t>(count) * static_cast<std::size_t>(recordLength_);
  if (readAt(at, buf, want) != want)
    fail(gencode::kCorruption, "Corruption detected: record " + std::to_string(first + count - 1) +
                                   " is beyond the end of the file");
}

std::uint64_t DbfFile::fileSize() {
  try {
    return file_->size();
  } catch (const std::system_error& e) {
    fail(gencode::kRead, std::string("Read error: ") + std::strerror(e.code().value()));
  }
}

std::size_t DbfFile::readAt(std::uint64_t at, char* buf, std::size_t n) {
  try {
    return file_->readAt(at, buf, n);
  } catch (const std::system_error& e) {
    fail(gencode::kRead, std::string("Read error: ") + std::strerror(e.code().value()));
  }
}

void DbfFile::writeAt(std::uint64_t at, const char* buf, std::size_t n) {
  try {
    file_->writeAt(at, buf, n);
  } catch (const std::system_error& e) {
    int err = e.code().value();
    fail(gencode::kWrite, std::string("Write error: ") + std::strerror(err), osCodeOf(err));
  }
}

void DbfFile::writeRecord(std::uint32_t n, const char* buf, bool endMark) {
  std::uint64_t at = static_cast<std::uint64_t>(headerLength_) + static_cast<std::uint64_t>(n - 1) * recordLength_;
  if (endMark) {
    // Adding the end mark to the same write keeps the last record and its 0x1A together.
    std::string bytes(buf, static_cast<std::size_t>(recordLength_));
    bytes.push_back(0x1A);
    writeAt(at, bytes.data(), bytes.size());
  } else {
    writeAt(at, buf, static_cast<std::size_t>(recordLength_));
  }
}

void DbfFile::writeRecords(std::uint32_t first, std::uint32_t count, const char* buf) {
  std::uint64_t at = static_cast<std::uint64_t>(headerLength_) + static_cast<std::uint64_t>(first - 1) * recordLength_;
  writeAt(at, buf, static_cast<std::size_t>(count) * static_cast<std::size_t>(recordLength_));
}

// One record is handled as a batch of one.
std::uint32_t DbfFile::appendRecord(const char* buf, Date today, bool updateHeader) {
  return appendRecords(buf, 1, today, updateHeader);
}

std::uint32_t DbfFile::appendRecords(const char* buf, std::uint32_t count, Date today, bool updateHeader) {
  std::uint32_t n = count_ + count;
  // Writing at the end of the last record overwrites the old 0x1A, and the new bytes carry a fresh
  // one.
  std::uint64_t at = static_cast<std::uint64_t>(headerLength_) + static_cast<std::uint64_t>(count_) * recordLength_;
  std::string bytes(buf, static_cast<std::size_t>(count) * static_cast<std::size_t>(recordLength_));
  bytes.push_back(0x1A);
  // The size before the write is what a failure restores.
  std::uint64_t oldSize = fileSize();
  try {
    writeAt(at, bytes.data(), bytes.size());
    // Header bytes 1 to 3 take the date and bytes 4 to 7 the new count, in one write. With
    // updateHeader false, the file's header keeps the old count until writeHeader runs.
    if (updateHeader) {
      char h[7];
      putDate(h, today);
      le::put32(h + 3, n);
      writeAt(1, h, sizeof h);
    }
  } catch (...) {
    // Give back what the failed append took, so the file is as it was.
    try {
      file_->truncate(oldSize);
      // The 0x1A is put back at the old data end only when the old file reached that far.
      if (oldSize >= at + 1) {
        char eof = 0x1A;
        file_->writeAt(at, &eof, 1);
      }
    } catch (const std::system_error&) {
      // the header still counts the old records; the tail is what check reports
    }
    // The original error is passed on. count_ is not yet changed, so the table still sees only the
    // old records.
    throw;
  }
  count_ = n;
  return n;
}

void DbfFile::writeHeader(Date today) {
  char h[7];
  putDate(h, today);
  le::put32(h + 3, count_);
  writeAt(1, h, sizeof h);
}

void DbfFile::truncateTo(std::uint32_t count, Date today) {
  // The header's count is lowered before the file is cut. The end mark is written at the new data
  // end before the truncation removes the bytes after it.
  count_ = count;
  writeHeader(today);
  std::uint64_t end = static_cast<std::uint64_t>(headerLength_) + static_cast<std::uint64_t>(count) * recordLength_;
  char eof = 0x1A;
  writeAt(end, &eof, 1);
  try {
    // The file keeps exactly the header, the remaining records and one 0x1A.
    file_->truncate(end + 1);
  } catch (const std::system_error& e) {
    int err = e.code().value();
    fail(gencode::kWrite, std::string("Write error: ") + std::strerror(err), osCodeOf(err));
  }
}

void DbfFile::sync() {
  try {
    file_->sync();
  } catch (const std::system_error& e) {
    int err = e.code().value();
    fail(gencode::kWrite, std::string("Write error (flush to disk): ") + std::strerror(err), osCodeOf(err));
  }
}

}  // namespace kelvo
