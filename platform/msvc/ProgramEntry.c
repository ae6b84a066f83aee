/* The entry point of a console program of the MSVC-ABI build (the linker's default,
 * mainCRTStartup) and the printf forms that Microsoft's static runtime would supply: the test
 * programs of that build link it with Runtime.cpp. The program's atexit list is the process's
 * own, run by exit(). */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "platform/msvc/Initializers.h"

VZ_DEFINE_INITIALISER_BOUNDS

int main(int argc, char** argv);

int __cdecl _crt_atexit(void(__cdecl* function)(void));
int __cdecl _configure_narrow_argv(int mode);
int __cdecl _initialize_narrow_environment(void);
int* __cdecl __p___argc(void);
char*** __cdecl __p___argv(void);
void __cdecl _set_app_type(int type);
int __cdecl __stdio_common_vfprintf(unsigned __int64 options, FILE* stream, const char* format,
                                    _locale_t locale, va_list args);

int __cdecl atexit(void(__cdecl* function)(void)) {
  return _crt_atexit(function);
}

int __cdecl vfprintf(FILE* stream, const char* format, va_list args) {
  return __stdio_common_vfprintf(0, stream, format, NULL, args);
}

int __cdecl printf(const char* format, ...) {
  va_list args;
  int n;
  va_start(args, format);
  n = vfprintf(stdout, format, args);
  va_end(args);
  return n;
}

int __cdecl mainCRTStartup(void) {
  enum {
    kConsoleApp = 1,
    kUnexpandedArgv = 1
  }; /* _crt_console_app, _crt_argv_unexpanded_arguments */
  _set_app_type(kConsoleApp);
  if (_configure_narrow_argv(kUnexpandedArgv) != 0 || _initialize_narrow_environment() != 0)
    exit(255);
  _initterm(&vz_initialisers_a, &vz_initialisers_z);
  exit(main(*__p___argc(), *__p___argv()));
}
