// The find cursors of the SMTP configuration backend, one set per thread.
#include "providers/tab/smtp/smtp_tables.h"

namespace zv::smtptd {

namespace {
thread_local zv::tab::FindCursor accessCursor;
thread_local zv::tab::FindCursor blacklistCursor;
thread_local zv::tab::FindCursor domainCursor;
}  // namespace

zv::tab::FindCursor& AccessCursor() { return accessCursor; }
zv::tab::FindCursor& BlacklistCursor() { return blacklistCursor; }
zv::tab::FindCursor& DomainCursor() { return domainCursor; }

}  // namespace zv::smtptd
