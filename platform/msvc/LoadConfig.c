/* The image's load configuration, as Microsoft's static runtime gives every image it links: its
 * one use here is the table of the image's exception handlers (SafeSEH), which the linker builds
 * from the objects and names by the two symbols below. Without this record the linker marks the
 * image NO_SEH, and Windows then refuses every handler in it: an exception thrown and caught
 * inside the image (the C interface catches std::bad_alloc) would end the process instead.
 * Wine runs such an image all the same; the test command checks the header (load-config.cmake
 * in tests/msvc). Part of the static runtime of the MSVC-ABI build (platform/msvc/Runtime.cpp). */
#include <windows.h>

extern PVOID __safe_se_handler_table[];
extern BYTE __safe_se_handler_count; /* an absolute symbol: its address is the count */

/* The leading members of IMAGE_LOAD_CONFIG_DIRECTORY32 up to the handler table, with pointers
 * where the image holds addresses (each gets a base relocation). */
typedef struct {
  DWORD size;
  DWORD timeDateStamp;
  WORD majorVersion;
  WORD minorVersion;
  DWORD globalFlagsClear;
  DWORD globalFlagsSet;
  DWORD criticalSectionDefaultTimeout;
  DWORD deCommitFreeBlockThreshold;
  DWORD deCommitTotalFreeThreshold;
  DWORD lockPrefixTable;
  DWORD maximumAllocationSize;
  DWORD virtualMemoryThreshold;
  DWORD processHeapFlags;
  DWORD processAffinityMask;
  WORD csdVersion;
  WORD dependentLoadFlags;
  DWORD editList;
  DWORD securityCookie;
  PVOID* seHandlerTable;
  const BYTE* seHandlerCount;
} LoadConfig;
_Static_assert(sizeof(LoadConfig) == 72, "IMAGE_LOAD_CONFIG_DIRECTORY32 up to SEHandlerCount");

const LoadConfig _load_config_used = {sizeof(LoadConfig),
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      __safe_se_handler_table,
                                      &__safe_se_handler_count};
