/// \file
/// The plug-in loader: loads a business module ("FEM_" entry points) or a function-handler module
/// ("FHM_" entry points), resolves its entry points by name into a table that the library
/// allocates, and later unloads the module and releases the table.
///
/// The library never calls an entry point. Their parameters and results are settled between the
/// client programs and the modules, so every slot holds an untyped address (a pointer-sized
/// void*); the client casts it to the signature it agreed with the module. The table is owned by
/// the client from a successful load until it hands it back to FreeFEM or FreeFHM; the client
/// never frees a table itself, and after the free the table and every address in it are invalid.
/// The library keeps no list of modules: two loads of one path give two tables, both to be freed.
///
/// Not thread-safe: LoadFEM changes the process environment, and the platform loader is used
/// without a lock. Clients load and free modules from one thread.
#pragma once

#include "../lib/Export.h"

/// The table of a business module. Slots 0 to 10 are never null in a table that LoadFEM returned;
/// pfnStateNotify is null when the module does not export "FEM_StateNotify".
struct VIVOZUZAR_API tagFEMFUNCS {
  void* hModule;               ///< the platform's module handle, owned by the table
  void* pfnGetInformation;     ///< "FEM_GetInformation"
  void* pfnGetSummaryCols;     ///< "FEM_GetSummaryCols"
  void* pfnGetOptionSummary;   ///< "FEM_GetOptionSummary"
  void* pfnShowOptionDialog;   ///< "FEM_ShowOptionDialog"
  void* pfnInitInst;           ///< "FEM_InitInst"
  void* pfnExitInst;           ///< "FEM_ExitInst"
  void* pfnGetDicts;           ///< "FEM_GetDicts"
  void* pfnBusinessProc;       ///< "FEM_BusinessProc"
  void* pfnIsBranchAvailable;  ///< "FEM_IsBranchAvailable"
  void* pfnGetStatusSummary;   ///< "FEM_GetStatusSummary"
  void* pfnStateNotify;        ///< "FEM_StateNotify", optional
};

/// The table of a function-handler module. Slots 0 to 4 are never null in a table that LoadFHM
/// returned; pfnMaintenance is null when the module does not export "FHM_Maintenance".
struct VIVOZUZAR_API tagFHMFUNCS {
  void* hModule;                 ///< the platform's module handle, owned by the table
  void* pfnInitializeHandler;    ///< "FHM_InitializeHandler"
  void* pfnUninitializeHandler;  ///< "FHM_UninitializeHandler"
  void* pfnGetDictionary;        ///< "FHM_GetDictionary"
  void* pfnFuncHandler;          ///< "FHM_FuncHandler"
  void* pfnMaintenance;          ///< "FHM_Maintenance", optional
};

static_assert(sizeof(tagFEMFUNCS) == 12 * sizeof(void*),
              "tagFEMFUNCS crosses the library boundary");
static_assert(sizeof(tagFHMFUNCS) == 6 * sizeof(void*), "tagFHMFUNCS crosses the library boundary");

/// Loads the business module at path (zero-terminated, handed to the platform loader unchanged)
/// and returns its new table, or null on any failure: a null or empty path, a module that does
/// not load, a missing required entry point (the module is unloaded again), no memory.
///
/// First it makes the module's directory an entry of the library search path (PATH on Windows,
/// LD_LIBRARY_PATH on POSIX), so that the libraries the module depends on are found beside it.
/// The directory is the path up to its last '\' or '/', without that separator; a drive root
/// keeps its separator ("C:\a.dll" adds "C:\"). The variable is left alone when the directory is
/// already a whole entry of it (compared byte for byte), when the path names no directory, and
/// when the path is longer than 259 characters. Otherwise the directory is appended after the
/// separator (';' or ':'); an unset or empty PATH becomes ";" and the directory, an unset or
/// empty LD_LIBRARY_PATH the directory alone (an empty entry there would add the current
/// directory). The change is process-wide and stays, also when the load then fails. When memory
/// for the new value cannot be had, the variable is left alone and the load goes on.
///
/// On Linux the dynamic loader reads LD_LIBRARY_PATH once, at process start: the extension
/// reaches the processes that the client starts afterwards, not later loads in this process.
VIVOZUZAR_EXTERN_C VIVOZUZAR_API tagFEMFUNCS* LoadFEM(const char* path);

/// Unloads the module of table and releases the table. A null table is ignored.
VIVOZUZAR_EXTERN_C VIVOZUZAR_API void FreeFEM(tagFEMFUNCS* table);

/// Loads the function-handler module at path like LoadFEM, but never touches the search path.
/// Returns its new table, or null on any failure.
VIVOZUZAR_EXTERN_C VIVOZUZAR_API tagFHMFUNCS* LoadFHM(const char* path);

/// Unloads the module of table and releases the table. A null table is ignored.
VIVOZUZAR_EXTERN_C VIVOZUZAR_API void FreeFHM(tagFHMFUNCS* table);
