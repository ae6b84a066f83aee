// The search-path arithmetic of the module loader, kept free of the platform so that both
// conventions (';' with Windows paths, ':' with POSIX paths) are testable on either target.
#pragma once

#include <cstddef>

namespace vz {

// The longest module path whose directory goes into the search path. A longer path leaves the
// variable alone: a shortened copy would name another directory.
constexpr size_t kModulePathCopyMax = 259;

// Writes the directory of a module path into dir (room for kModulePathCopyMax + 1 bytes) and
// returns its length, or 0 when there is none to add: a null path, a path longer than
// kModulePathCopyMax, no '\' or '/' in it, or nothing before the last one. The directory is the
// text before the later of the last '\' and the last '/', without trailing separators; a drive
// root ("C:" before the separator) keeps one separator, so "C:\a.dll" gives "C:\" and never the
// bare "C:", which Windows reads as the current directory of drive C.
size_t ModuleDirectory(const char* path, char* dir);

// Turns the directory dir (dirLength bytes, from ModuleDirectory) into the entry to add: dir
// itself when it is absolute, else dir joined to the current directory cwd (null when unknown).
// The result goes into out (room for outSize bytes, zero-terminated); returns its length, or 0
// when nothing is to be added: the entry would hold the separator (it would read as several
// entries, an empty one among them, which means the current directory), dir is relative and cwd
// unknown or itself relative, or the result does not fit. The path conventions follow the
// separator. With ';' (Windows) a path is absolute when it begins with a drive letter, a colon
// and '\' or '/', or with two of '\' and '/' (a UNC share); one from the root of a drive
// ("\Mods") takes the drive of cwd; a drive-relative "C:x" is never added (its meaning depends on
// the drive's own current directory); any other joins cwd with '\'. With ':' (POSIX) a path is
// absolute when it begins with '/', and others join cwd with '/'.
size_t SearchPathEntry(const char* dir, size_t dirLength, const char* cwd, char separator,
                       char* out, size_t outSize);
// Whether SearchPathEntry needs the current directory for dir: it is relative, in a form that
// can be joined to it.
bool NeedsCurrentDirectory(const char* dir, size_t dirLength, char separator);

enum class SearchPathEdit {
  kPresent,   // dir is already a whole entry: leave the variable alone
  kExtended,  // *extended holds the new value (malloc'd, zero-terminated; the caller frees it)
  kNoMemory,  // the new value could not be allocated: leave the variable alone
};

// Decides how the search path value current (length currentLength; null or empty when the
// variable is unset) takes the directory dir (length dirLength, not empty). dir is present only
// as a whole entry: starting the value or following a separator, and ending the value or
// preceding a separator; the comparison is byte for byte, case-sensitive. Otherwise the new
// value is current, separator, dir. An empty value becomes separator and dir with ';', but dir
// alone with ':', where an empty entry means the current directory.
SearchPathEdit ExtendSearchPath(const char* current, size_t currentLength, const char* dir,
                                size_t dirLength, char separator, char** extended);

}  // namespace vz
