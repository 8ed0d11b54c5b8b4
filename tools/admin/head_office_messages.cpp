/*
 * Turns a head office publishing error into a message in the user's language, choosing the text by
 * the error's reason and filling in its detail or schema version.
 */
#include "tools/admin/head_office_messages.h"

#include "tools/admin/translation.h"

namespace kelvo::admin {

std::string headOfficeErrorText(const headoffice::PublishError& e) {
  using Reason = headoffice::PublishError::Reason;
  switch (e.reason()) {
    case Reason::Database: return textf(tr("head office database: %s"), e.detail().c_str());
    case Reason::SiteTable:
      return textf(tr("the site's table %s could not be opened (see above); nothing was published"),
                   e.detail().c_str());
    case Reason::PublishRunning: return textf(tr("another publish of site %s is running"), e.detail().c_str());
    case Reason::NewerSchema:
      // Names both the database's schema version and the one this build knows, kSchemaVersion.
      return textf(tr("schema kelvo is version %d, newer than this program knows (%d): update kelvo-admin"),
                   e.version(), headoffice::kSchemaVersion);
    case Reason::NoSchema: return tr("the database has no schema kelvo: no site has published into it");
  }
  // A reason the switch does not list falls back to the error's own untranslated what() text.
  return e.what();
}

}  // namespace kelvo::admin
