// POP-before-SMTP records: after every good POP3 login, an empty file
// "<Configuration Directory>\Connections\<client address>.PBS" is created or
// has its times set to now, so that the SMTP side can let that address
// relay for "POP Before SMTP Time" seconds. Logins also start, at most once
// per that time, a short-lived thread that deletes the older records.
#pragma once

namespace zv::pop {

// 0. Nothing happens while "POP Before SMTP" is 0.
int RecordPOPBeforeSMTP(const char* clientAddress);
// The purge: deletes every record older than the lifetime.
void PurgePOPBeforeSMTP();

}  // namespace zv::pop
