/* Thread-safe initialisation of function-local statics, as Microsoft's compiler (and clang in its
 * mode) emits it, and the image's thread-local storage directory that it needs. Part of the
 * static runtime of the MSVC-ABI build (platform/msvc/Runtime.cpp says why it is there).
 *
 * The compiled code reads a static's guard word against the thread's epoch and calls
 * _Init_thread_header only while the guard is newer than what the thread has seen: 0 means not
 * yet initialised, -1 under initialisation by some thread, and any other value the epoch at which
 * it was done. A thread that finds the guard at -1 waits until the initialising thread ends it,
 * either with _Init_thread_footer (done) or _Init_thread_abort (its initialiser threw: back to
 * 0, and the next caller tries again). */
#include <limits.h>
#include <windows.h>

/* ---- the TLS directory ------------------------------------------------------------------------
 * The loader copies the bytes between _tls_start and _tls_end (the sections .tls$... sorted by
 * name) for each thread and stores the module's slot in _tls_index. The compiler reaches a
 * thread's block through fs:[__tls_array] (the thread's TLS array, at offset 44 of its TEB). */
ULONG _tls_index = 0;

#pragma section(".tls", read, write)
#pragma section(".tls$ZZZ", read, write)
__declspec(allocate(".tls")) char _tls_start = 0;
__declspec(allocate(".tls$ZZZ")) char _tls_end = 0;

/* No TLS callback: an empty, null-ended list. */
#pragma section(".CRT$XLA", long, read)
#pragma section(".CRT$XLZ", long, read)
__declspec(allocate(".CRT$XLA")) const PIMAGE_TLS_CALLBACK __xl_a = 0;
__declspec(allocate(".CRT$XLZ")) const PIMAGE_TLS_CALLBACK __xl_z = 0;

/* The layout of IMAGE_TLS_DIRECTORY32, with pointers where the image holds addresses (each
 * gets a base relocation). */
typedef struct {
  const char* start;
  const char* end;
  const ULONG* index;
  const PIMAGE_TLS_CALLBACK* callbacks;
  DWORD zeroFill;
  DWORD characteristics;
} TlsDirectory;
_Static_assert(sizeof(TlsDirectory) == sizeof(IMAGE_TLS_DIRECTORY32), "TLS directory layout");

const TlsDirectory _tls_used = {&_tls_start, &_tls_end, &_tls_index, &__xl_a + 1, 0, 0};

__asm__(".globl __tls_array\n.set __tls_array, 44\n");

/* ---- thread-safe statics --------------------------------------------------------------------- */
enum { kUninitialised = 0, kBeingInitialised = -1 };

static SRWLOCK g_lock = SRWLOCK_INIT;
static CONDITION_VARIABLE g_done = CONDITION_VARIABLE_INIT;
/* The epoch of the last initialisation completed; every thread starts below it. */
static int g_epoch = INT_MIN;
__declspec(thread) int _Init_thread_epoch = INT_MIN;

void __cdecl _Init_thread_header(int* guard) {
  AcquireSRWLockExclusive(&g_lock);
  for (;;) {
    if (*guard == kUninitialised) {
      *guard = kBeingInitialised; /* this thread initialises it */
      break;
    }
    if (*guard != kBeingInitialised) {
      _Init_thread_epoch = g_epoch; /* done by another thread meanwhile */
      break;
    }
    SleepConditionVariableSRW(&g_done, &g_lock, INFINITE, 0);
  }
  ReleaseSRWLockExclusive(&g_lock);
}

void __cdecl _Init_thread_footer(int* guard) {
  AcquireSRWLockExclusive(&g_lock);
  ++g_epoch;
  *guard = g_epoch;
  _Init_thread_epoch = g_epoch;
  ReleaseSRWLockExclusive(&g_lock);
  WakeAllConditionVariable(&g_done);
}

void __cdecl _Init_thread_abort(int* guard) {
  AcquireSRWLockExclusive(&g_lock);
  *guard = kUninitialised;
  ReleaseSRWLockExclusive(&g_lock);
  WakeAllConditionVariable(&g_done);
}
