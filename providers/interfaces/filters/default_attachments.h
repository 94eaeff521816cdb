// The attachment criterion's default list: a criterion "where the message
// has attachments" (rule 9) added without patterns blocks the extensions
// that usually carry programs.
#pragma once

#include "providers/interfaces/filters/filter_records.h"

namespace zv::filters {

inline constexpr int kAttachmentRule = 9;

inline constexpr char kDefaultBlockedAttachments[] =
    "*.386,*.ade,*.adp,*.adt,*.bas,*.bat,*.cmd,*.com,*.crt,*.dot,*.exe,*.hta,*.inf,*.ini,*.ins,*.isp,*.js,*.jse,"
    "*.msi,*.msp,*.ov,*.pcd,*.pif,*.reg,*.scr,*.sct,*.shs,*.sys,*.vb,*.vbe,*.vbs,*.wsc,*.wsf";

// RuleID as a decimal number; whatever follows the leading digits is ignored
// ("09" and "9x" are 9), and text without digits is 0.
int RuleNumber(const CriteriaRecord& record);

// Writes the default list into Values of an attachment criterion whose
// Values is empty. True when it did.
bool FillDefaultAttachmentList(CriteriaRecord& record);

}  // namespace zv::filters
