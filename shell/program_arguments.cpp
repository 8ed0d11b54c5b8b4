/*
 * Checks the command line before the program starts. --help and --version are answered, and a
 * wrong form is refused together with the usage text. namedConfigurationProblem checks a named
 * configuration: it resolves the argument against a base folder, checks that the file exists and
 * opens it to prove it can be read. When workstationSite finds a site named in the file, it also
 * checks that the site has a KELVO.INI. checkProgramArguments returns an exit code, or -1 when the
 * program should go on.
 */
#include "shell/program_arguments.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/configuration.h"

#ifndef KELVO_VERSION
// Used when the build does not define a version.
#define KELVO_VERSION "unknown"
#endif

namespace kelvo {

namespace fs = std::filesystem;

std::optional<std::string> namedConfigurationProblem(const fs::path& base, std::string_view argument) {
  std::error_code ec;
  fs::path named = fs::path(std::string(argument));
  // An empty base leaves a relative name as given, so it resolves against the working directory.
  if (named.is_relative() && !base.empty()) named = base / named;
  fs::path file = configFilePath(base, argument);
  // A folder without its configuration file gets the advice to run init rather than a plain "no
  // such file".
  if (fs::is_directory(named, ec) && !fs::exists(file, ec))
    return "no site in " + std::string(argument) + " (no KELVO.INI there; kelvo-admin init " + std::string(argument) +
           " makes one)";
  if (!fs::exists(file, ec)) {
    if (!fs::is_directory(file.parent_path(), ec))
      return "cannot read " + file.string() + ": its folder " + file.parent_path().string() + " does not exist";
    return "cannot read " + file.string() + ": no such file (kelvo-admin init DIR makes a site)";
  }
  if (fs::is_directory(file, ec)) return "cannot read " + file.string() + ": it is a folder";
  // Opening the file is the real test of reading; the descriptor is closed at once.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    std::string why = std::strerror(e);
    if (e == EACCES) why += " (this account may not read it; see docs/sharing.md)";
    return "cannot read " + file.string() + ": " + why;
  }
  ::close(fd);
  if (std::optional<fs::path> site = workstationSite(file)) {
    // Never a new KELVO.INI made where a moved or unmounted site used to be.
    fs::path ini = configFilePath({}, site->string());
    // A site folder that is missing, or a KELVO.INI that is a folder, is refused rather than
    // started on.
    if (!fs::exists(ini, ec) || fs::is_directory(ini, ec))
      return "the workstation file " + file.string() + " names the site " + site->string() +
             ", which has no KELVO.INI (is it mounted? kelvo-admin workstation DIR writes the file again)";
  }
  return std::nullopt;
}

namespace {

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: kelvo [DIR | FILE]\n"
               "  DIR    a site's folder: the program runs on DIR/KELVO.INI\n"
               "  FILE   a configuration file (a name without a dot gets .ini)\n"
               "  without an argument, this account's workstation file ~/.config/kelvo/kelvo.ini\n"
               "  (kelvo-admin workstation DIR writes it) when there is one, else KELVO.INI in the\n"
               "  working directory (made at the first start)\n"
               "  --help     this text\n"
               "  --version  the program's version\n");
}

}  // namespace

int checkProgramArguments(int argc, char** argv) {
  std::error_code ec;
  if (argc < 2) {
    const fs::path own = workstationFilePath();
    // Without an argument, only an existing workstation file is checked; otherwise the program
    // starts on its default.
    if (!fs::exists(own, ec)) return -1;
    if (auto problem = namedConfigurationProblem({}, own.string())) {
      std::fprintf(stderr, "kelvo: %s\n", problem->c_str());
      return 1;
    }
    return -1;
  }
  std::string_view a = argv[1];
  if (a == "--help" || a == "-h") {
    usage(stdout);
    return 0;
  }
  if (a == "--version") {
    std::printf("kelvo %s\n", KELVO_VERSION);
    return 0;
  }
  // A lone "-" is not taken as an option and goes on as a file name.
  if (argc > 2 || (a.size() > 1 && a[0] == '-')) {
    if (argc > 2)
      std::fprintf(stderr, "kelvo: one argument at most\n");
    else
      std::fprintf(stderr, "kelvo: unknown option %s\n", argv[1]);
    usage(stderr);
    return 2;
  }
  // If the working directory cannot be read, current_path gives an empty path, and a relative name
  // is then checked as given.
  if (auto problem = namedConfigurationProblem(fs::current_path(ec), a)) {
    std::fprintf(stderr, "kelvo: %s\n", problem->c_str());
    return 1;
  }
  return -1;
}

}  // namespace kelvo
