// A postoffice's or mailbox's option, read through the system options front
// ZVAISO (<application directory>/ZVAISO.DLL and its GetOption). The
// directory front needs one: a postoffice's DefaultDirectorySink. The
// library is loaded when the front is loaded and, failing that, again at the
// next read.
#pragma once

namespace zv::directory {

void LoadOptionProvider();
void FreeOptionProvider();

// ZVAISO's GetOption (scope 0 system, 1 postoffice, 2 mailbox); 0 with an
// empty value (1024 bytes) when the provider cannot be used.
int GetProviderOption(int scope, const char* query, const char* optionName, char* value);

}  // namespace zv::directory
