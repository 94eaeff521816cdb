// The connector reaches the message store library ZVAISP by loading it by
// name from the application directory and calling three of its exports
// through forwarders of the same names. A missing library or export makes
// the forwarder return 0 without a call: deliveries go on, and the folder
// learns of a new message by a later rescan. The library is loaded on first
// use and stays loaded until StoreLibrary_UnInit.
#pragma once

namespace zv::postoffice {

// Loads <Application Directory>/ZVAISP when it is not loaded yet and looks
// up its exports. 1 when the library is loaded, 0 when it cannot be.
int BindStoreLibrary();
int StoreLibrary_Init();
// Calls the export, then unloads the library; 0 when it was not loaded.
int StoreLibrary_UnInit();
// Folder as "\Inbox" or "\Junk E-mail".
int Direct_StoreIndex_InsertItem(const char* postoffice, const char* mailbox, const char* folder,
                                 const char* itemName);

}  // namespace zv::postoffice
