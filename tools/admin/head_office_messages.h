// What kelvo-admin says when publishing to or reading from the head office database failed,
// in the user's language: the publishing library says why by a reason and its details, and
// passes on the database's own words (libpq's) as they are.
#pragma once

#include <string>

#include "headoffice/publish.h"

namespace kelvo::admin {

std::string headOfficeErrorText(const headoffice::PublishError& e);

}  // namespace kelvo::admin
