// The run-time errors of the NTX file, all of subsystem "NTX" and naming the file.
#pragma once

#include <filesystem>
#include <string>

#include "core/error.h"

namespace kelvo::ntx {

// A damaged index: general code kCorruption, `fault` says what is wrong.
[[noreturn]] void throwCorruption(const std::filesystem::path& file, const std::string& fault);
// A failed system call: `genCode` is kCreate, kOpen, kRead or kWrite; errno gives the cause.
[[noreturn]] void throwIo(int genCode, const std::filesystem::path& file, const std::string& what, int err);
// A call the index cannot take (wrong key size, change through a read-only handle).
[[noreturn]] void throwArgument(const std::filesystem::path& file, const std::string& what);

}  // namespace kelvo::ntx
