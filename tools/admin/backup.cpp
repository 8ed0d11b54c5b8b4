// kelvo-admin backup DIR --from YYYY-MM-DD --to YYYY-MM-DD [--file F] [--force]: copies the
// completed weighings whose weigh-out date lies in the period into a backup table, as the
// program's data copy does. Without --file the file is the backup directory's ddmmyyyy.dbf
// of today; an existing file is replaced only with --force, and then whole: the new backup
// is written under a temporary name beside it and renamed over it when complete, so a
// failed run (a full disk, a workstation holding WData) leaves the previous backup as it
// was. Nightly jobs that keep one file a day give dated names instead
// (--file /srv/backup/kelvo-$(date +%F).dbf).
#include <unistd.h>

#include <cstdio>

#include "camera/photo_copies.h"
#include "core/cp874.h"
#include "core/error.h"
#include "maintenance/maintenance_commands.h"
#include "maintenance/site_files.h"
#include "maintenance/weighing_files.h"
#include "tools/admin/commands.h"
#include "tools/admin/maintenance_progress.h"
#include "tools/admin/site_session.h"
#include "tools/admin/translation.h"

namespace kelvo::admin {

extern const Command kBackup;

namespace {

namespace fs = std::filesystem;
using namespace kelvo::maintenance;

int backup(const Options& o) {
  auto from = o.date("--from", "backup"), to = o.date("--to", "backup");
  if (!from || !to) return 2;
  auto site = SiteSession::open(o.positional()[0], "backup");
  if (!site) return 1;
  Runtime& rt = site->rt();
  try {
    fs::path file = o.value("--file") ? fs::absolute(*o.value("--file"))
                                      : site->directory("CDRV3") / backupFileName(rt.clock().today());
    std::error_code ec;
    if (fs::exists(file, ec) && !o.has("--force")) {
      std::fprintf(stderr, tr("%s\n%s: --force replaces it\n"), toUtf8Lossy(tis("เขียนทับแฟ้ม ")).c_str(), file.c_str());
      return 2;
    }
    if (isSiteFile(rt, file)) {
      std::fprintf(stderr, tr("kelvo-admin backup: %s is a file of the site itself; choose another\n"), file.c_str());
      return 2;
    }
    const bool replacing = fs::exists(file, ec);
    fs::path written = replacing ? file.parent_path() / ("." + file.stem().string() + "-" + std::to_string(::getpid()) +
                                                         file.extension().string())
                                 : file;
    struct Leftover {
      fs::path p;
      ~Leftover() {
        std::error_code e;
        if (p.empty()) return;
        fs::remove(p, e);
        fs::remove_all(camera::backupPhotosFolder(p), e);
      }
    } leftover{replacing ? written : fs::path()};
    BackupResult r = backupWeighings(rt, {*from, *to}, written, terminalProgress("WData"));
    if (r.outcome == Outcome::TargetIsSiteFile) {
      std::fprintf(stderr, tr("kelvo-admin backup: %s is a file of the site itself; choose another\n"), file.c_str());
      return 2;
    }
    if (r.outcome != Outcome::Done) return 1;  // OPEN has said why
    if (replacing) {
      fs::rename(written, file, ec);
      if (ec) {
        std::fprintf(stderr, tr("kelvo-admin backup: %s cannot be replaced: %s; the previous backup is as it was\n"),
                     file.c_str(), ec.message().c_str());
        return 1;
      }
      leftover.p.clear();
      // The pictures go with their file: the replaced backup's go, the new ones take its name.
      fs::remove_all(camera::backupPhotosFolder(file), ec);
      if (fs::exists(camera::backupPhotosFolder(written), ec))
        fs::rename(camera::backupPhotosFolder(written), camera::backupPhotosFolder(file), ec);
    }
    std::fprintf(stderr, "%s\n", toUtf8Lossy(tis("การทำสำเนาข้อมูลเรียบร้อย")).c_str());
    std::printf("%s: %u\n", file.c_str(), r.copied);
    if (r.photos) std::printf(tr("pictures: %u\n"), r.photos);
    return 0;
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "kelvo-admin backup: %s\n", toUtf8Lossy(errorMessage(e.description())).c_str());
    return 1;
  }
}

}  // namespace

const Command kBackup{.name = "backup",
                      .usage = N_("backup DIR --from YYYY-MM-DD --to YYYY-MM-DD [--file F] [--force]"),
                      .main = backup,
                      .options = {{"--from", "YYYY-MM-DD"}, {"--to", "YYYY-MM-DD"}, {"--file", "F"}, {"--force"}},
                      .positional = {1, 1}};

}  // namespace kelvo::admin
