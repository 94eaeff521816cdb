// Postoffices: the one POSTOFFICE table of the configuration directory, with
// the columns Name, Status, Account; Name and Account are the key fields.
#pragma once

#include <cstdint>

#include "providers/interfaces/po_records.h"

namespace zv::potd {

int PostofficeAdd(const PostofficeRecord& record);
int PostofficeRemove(const PostofficeRecord& filter);
int PostofficeEdit(const PostofficeRecord& filter, const PostofficeRecord& values);
int PostofficeGet(PostofficeRecord& record);
int PostofficeFindFirst(PostofficeRecord& record);
int PostofficeFindNext(PostofficeRecord& record);
int PostofficeSetPosition(int32_t position);
int PostofficeGetLength(const PostofficeRecord& record);

}  // namespace zv::potd
