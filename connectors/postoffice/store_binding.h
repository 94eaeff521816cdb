// The connector starts and stops the message store library ZVAISP by
// loading it by name from the application directory and calling its two
// exports through forwarders of the same names; a missing library or export
// makes the forwarder return 0 without a call. The library is loaded on
// first use and stays loaded until StoreLibrary_UnInit. Deliveries tell the
// store of new files through store/api/delivery.h.
#pragma once

namespace zv::poc {

// Loads <Application Directory>/ZVAISP when it is not loaded yet and looks
// up its exports. 1 when the library is loaded, 0 when it cannot be.
int BindStoreLibrary();
int StoreLibrary_Init();
// Calls the export, then unloads the library; 0 when it was not loaded.
int StoreLibrary_UnInit();

}  // namespace zv::poc
