// Calling conventions of the host's binary interfaces. On 32-bit x86 the
// interface slots and exports use stdcall/thiscall as the host expects;
// every other target has a single convention and the macros are empty.
#pragma once

#if defined(__i386__)
#define QUARN_STDCALL __attribute__((stdcall))
#define QUARN_THISCALL __attribute__((thiscall))
#else
#define QUARN_STDCALL
#define QUARN_THISCALL
#endif
