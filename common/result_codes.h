// Windows result codes that the allocating conversions return.
#pragma once

#include <cstdint>

#ifndef S_OK
#define S_OK 0L
#endif
#ifndef E_UNEXPECTED
#define E_UNEXPECTED static_cast<long>(static_cast<int32_t>(0x8000FFFFu))
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY static_cast<long>(static_cast<int32_t>(0x8007000Eu))
#endif
