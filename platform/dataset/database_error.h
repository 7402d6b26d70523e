// The data-set framework's view of the database error: EDatabaseError and ErrorMessageUtf8
// live on the ground floor (platform/os), under the table files that raise engine errors as
// well; the framework and everything over it name them as its own.
#pragma once

#include "platform/os/database_error.h"

namespace kestrio::dataset {

using os::EDatabaseError;
using os::ErrorMessageUtf8;

}  // namespace kestrio::dataset
