// The ICU locale behind a Windows locale identifier, shared by collation and case mapping.
// Internal to platform/text.
#pragma once

#include <string>

#include "platform/text/collation.h"

namespace kestrio::text {

// The ICU locale ID that stands for exactly this LCID ("de_DE@collation=phonebook" for
// 0x10407), or "" when ICU knows no locale for it. An LCID whose sort ICU does not know is
// refused rather than served with the language's default order.
std::string IcuLocaleForLcid(LCID lcid);

// The locale whose case rules apply to the LCID: US English for 0 and for unknown LCIDs.
std::string CaseLocaleForLcid(LCID lcid);

}  // namespace kestrio::text
