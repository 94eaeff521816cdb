// Session records come straight from the kernel: a fresh anonymous mapping is
// zero already, and its pages are only backed by memory once written, which
// keeps an idle session small.
#include "services/imap/session_context.h"

#include <sys/mman.h>

#include <openssl/crypto.h>

SessionContext* SessionContext_Allocate() {
  void* memory = ::mmap(nullptr, sizeof(SessionContext), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  return static_cast<SessionContext*>(memory);
}

void SessionContext_Free(SessionContext* session) {
  if (!session) return;
  OPENSSL_cleanse(&session->Credentials, sizeof session->Credentials);
  ::munmap(session, sizeof(SessionContext));
}
