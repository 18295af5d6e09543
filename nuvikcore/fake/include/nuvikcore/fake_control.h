/* Control entries of the scriptable stand-in for the companion library. It exports the same
 * entries as the real library, plus these, which tests reach through the loaded library.
 *
 * Script text, one command a line ('#' starts a comment):
 *   hash <int>          the content hash the library reports
 *   capabilities <int>  the NV_CAPABILITY_* bits it reports (none unless scripted)
 *   reply <id> <bytes>  the next call of <id> gets this whole reply (action byte first)
 *   item <id> <bytes>   a message for the stream of <id>: held until that stream opens, then
 *                       posted in order; posted at once while it is open
 *   end <id>            the same as "item <id> 02"
 *   hold <id>           replies to calls of <id> wait (calls are still answered in order)
 *   release <id>        the waiting replies of <id> go out, in order; later ones at once
 * <bytes> are hexadecimal pairs, spaces allowed; "<Type>" among them stands for a new object of
 * that opaque type with one strong count, written as a handle in a reply (address, size).
 * The environment variable NUVIKCORE_FAKE_SCRIPT may name a file of such text, run once, when
 * the content hash is first asked for or the host hands itself over (whichever comes first). Unscripted calls
 * get plain answers: units, new objects for the constructors, empty lists, absent options, true for the
 * permission and driver queries, a virtual device, a remote device of the given address, errors for the JSON
 * conversions. */
#ifndef NUVIKCORE_FAKE_CONTROL_H
#define NUVIKCORE_FAKE_CONTROL_H

#include <stdint.h>

#include "nuvikcore/abi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Runs script text; 0 when every line was understood, else the number of the first line that
 * was not (the lines before it have run). */
NUVIKCORE_EXPORT int32_t nuvikcore_fake_script(const char* text);
/* Waits until every call and posting so far has been handled. */
NUVIKCORE_EXPORT void nuvikcore_fake_wait_idle(void);
/* Forgets scripts, records, objects and streams; the content hash goes back to the real one. */
NUVIKCORE_EXPORT void nuvikcore_fake_reset(void);

NUVIKCORE_EXPORT int32_t nuvikcore_fake_call_count(void);
NUVIKCORE_EXPORT int32_t nuvikcore_fake_call_id(int32_t index);
/* Copies up to `capacity` argument bytes of call `index`; returns their full length, -1 when
 * there is no such call. */
NUVIKCORE_EXPORT int32_t nuvikcore_fake_call_args(int32_t index, uint8_t* out, int32_t capacity);

/* The strong count of the object at `address`, 0 once it has been freed or was never made. */
NUVIKCORE_EXPORT int64_t nuvikcore_fake_strong_count(uint64_t address);
NUVIKCORE_EXPORT int32_t nuvikcore_fake_live_objects(const char* type_name);
/* The port of the last stream opened by function `id`, 0 when none. */
NUVIKCORE_EXPORT int64_t nuvikcore_fake_stream_port(int32_t function_id);
/* Misuses seen: counts taken or dropped on unknown addresses or of the wrong type, a count
 * below zero, buffers of unknown addresses. */
NUVIKCORE_EXPORT int32_t nuvikcore_fake_faults(void);
/* Argument buffers and synchronous replies allocated and not yet given back. */
NUVIKCORE_EXPORT int32_t nuvikcore_fake_open_buffers(void);

#ifdef __cplusplus
}
#endif

#endif
