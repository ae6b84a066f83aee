/** \file
 * The C interface of VIVozuZar: the dictionary, the common message, the cache and cookies, the
 * value codecs and the version, for clients of any compiler and any language with a C foreign
 * function interface (C, Delphi, C#, Python's ctypes and the like).
 *
 * The C++ classes of the library link only with clients built by the same compiler family; this
 * header is the one for everybody else. It is valid C99 and C++, and nothing of C++ crosses it:
 * no class, no exception, no C++ runtime object.
 *
 * Conventions
 *
 *     Handles     vz_dict, vz_message, vz_cache and vz_cookies are opaque. Each is made by its
 *                 vz_..._create function and released by its vz_..._free function, which accepts
 *                 NULL. Memory that the library allocates is freed only by the library, so a
 *                 client with another C runtime never frees anything of it.
 *     Status      every function but the vz_..._free ones and vz_status_text returns an int status:
 *                 VZ_OK (0) on success, one of the negative VZ_E_... codes below otherwise. Results
 *                 come back through out-parameters, which are written only as each function says.
 *                 Nothing is reported through a message box, the console or a log.
 *     Text out    a function that hands back text takes (char* out, size_t capacity,
 *                 size_t* length). On VZ_OK, out holds the text and a terminating zero byte, and
 *                 *length its length without that byte. When the text and its zero byte do not fit,
 *                 it returns VZ_E_TOO_SMALL, stores in *length the length the text has, and leaves
 *                 out an empty text (when capacity > 0). out may be NULL when capacity is 0, so the
 *                 length can be asked first. length may be NULL when it is not wanted.
 *     Bytes out   the same with (void* out, size_t capacity, size_t* length) and no terminator; on
 *                 VZ_E_TOO_SMALL the bytes of out are unspecified.
 *     Texts       single bytes with no character set applied; the descriptions and messages of the
 *                 example dictionary are GBK. Paths are passed to the C runtime's file functions as
 *                 they are (on Windows: the ANSI code page).
 *     Calls       cdecl on 32-bit Windows (VZ_CALL), whatever the client's default convention.
 *
 * Threads and lifetime
 *   - The library starts no thread and takes no lock. The codec functions, vz_version,
 *     vz_release_version, vz_status_text and vz_error_message may be called from any number of
 *     threads at once.
 *   - Every handle is used by one thread at a time. A dictionary that is filled (imported, its
 *     mapper loaded) and then only read may serve messages on any number of threads at once;
 *     while it is being imported or its mapper loaded, no other thread may use it or a message
 *     over it. A cache is used from the thread of the messages bound to it.
 *   - A dictionary imported into (a file, an image) or given a mapper file while messages over
 *     it live: each such message finds its structure again in the new content at its next
 *     binding or call. Where the new content has no such structure, vz_message_bind_write and
 *     vz_message_bind_read refuse with VZ_E_NOT_FOUND, and a message already bound goes on
 *     without one: reads by column and the return header work, sets and reads by field number
 *     give VZ_E_MESSAGE (common code VZ_MSG_NO_FIELD) or VZ_E_NOT_FOUND.
 *   - A dictionary outlives every message created over it, and a cache every message bound to
 *     it. A message does not copy its buffer: the caller keeps the buffer alive (and, for
 *     reading, unchanged) until the message is bound again or freed.
 *   - Every lookup copies what it finds into the caller's memory; no pointer into a dictionary,
 *     a cache or a message ever crosses this interface.
 */
#ifndef VIVOZUZAR_C_H
#define VIVOZUZAR_C_H

#include <stddef.h>
#include <stdint.h>

#include "../lib/Export.h"

/** \def VZ_CALL
 * The calling convention of every function here: cdecl on 32-bit Windows, whatever the client's
 * default convention; nothing elsewhere. */
#if defined(_WIN32)
#define VZ_CALL __cdecl
#else
#define VZ_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** \defgroup capi C interface
 * The functions, handles and codes of capi/vivozuzar_c.h, for clients of any compiler and any
 * language with a C foreign function interface; its conventions head the header:
 *
 * \copydetails capi/vivozuzar_c.h */

/** \defgroup capi_status Status codes
 * \ingroup capi
 * @{ */

/** Success. */
#define VZ_OK 0
/** A required pointer is NULL, or a size, a length or the flags are out of range. */
#define VZ_E_ARGUMENT (-1)
/** Memory could not be had. */
#define VZ_E_NOMEM (-2)
/** No such structure, field, column, line, cache entry or next page. */
#define VZ_E_NOT_FOUND (-3)
/** The caller's buffer is too small; *length tells the size needed. */
#define VZ_E_TOO_SMALL (-4)
/** The input is not of its form: an image, escaped text, Base64 text, an enciphered block, an
   item read with other flags than it was written with. */
#define VZ_E_INVALID (-5)
/** A dictionary file or field-mapper file cannot be read or is refused. */
#define VZ_E_FILE (-6)
/** The object refused the change: a full cache, a cookie that does not fit or holds "&". */
#define VZ_E_REFUSED (-7)
/** The message is not bound, is bound for reading where writing is asked, or has no cache. */
#define VZ_E_STATE (-8)
/** The message refused and recorded an error code (vz_message_last_error tells which). */
#define VZ_E_MESSAGE (-9)
/** An unexpected failure inside the library. */
#define VZ_E_INTERNAL (-10)

/** A short English text for a status ("VZ_E_NOT_FOUND: ..."); never NULL, never to be freed. */
VIVOZUZAR_API const char* VZ_CALL vz_status_text(int status);

/** @} */

/** \defgroup capi_version Version
 * \ingroup capi
 * @{ */

/** The library's version string, "1.02" (the one VIVozuZarGetVer gives). Text out. */
VIVOZUZAR_API int VZ_CALL vz_version(char* out, size_t capacity, size_t* length);

/** The release version of the package, 1.2.0 and on; one major number keeps one binary
   interface. Each pointer may be NULL. */
VIVOZUZAR_API int VZ_CALL vz_release_version(unsigned* major, unsigned* minor, unsigned* patch);

/** *development (not NULL) receives 1 when the library was built with the development key of its
   source tree, which is for tests only and must never reach a deployment, and 0 when it was built
   with a key of its own. Nothing tells the key itself. */
VIVOZUZAR_API int VZ_CALL vz_library_key_is_development(int* development);

/** @} */

/** \defgroup capi_dict The dictionary
 * \ingroup capi
 * @{ */

/** A dictionary: its tables, version, build number and field mapping. */
typedef struct vz_dict vz_dict;

/** One field's definition, decoded from its 35-byte record. */
typedef struct vz_field_info {
  uint16_t field_id;   /**< the field number */
  uint8_t type;        /**< type code of the dictionary file's type list; 0 when none */
  uint8_t align;       /**< alignment code of the file's alignment list; 0 when none */
  uint16_t width;      /**< width; stored, not interpreted */
  char desc[21];       /**< description, zero-terminated, at most 20 bytes (GBK) */
  uint8_t visible;     /**< nonzero: shown by a mapped structure that does not list it */
  uint8_t cache;       /**< nonzero: the value travels through the session cache */
  uint8_t reserved[6]; /**< carried unchanged; 0 in every record the library builds */
} vz_field_info;

/** The size of a field record as the dictionary image carries it. */
#define VZ_FIELD_RECORD_SIZE 35

/** Makes an empty dictionary with that version and build number; VZ_E_NOMEM. */
VIVOZUZAR_API int VZ_CALL vz_dict_create(uint16_t version, uint16_t build_no, vz_dict** dict);
/** Frees the dictionary; NULL is accepted. No message may be left over it. */
VIVOZUZAR_API void VZ_CALL vz_dict_free(vz_dict* dict);

/* The two imports read into a new dictionary, which the handle takes only when the whole import
   succeeds: a failed import leaves the dictionary exactly as it was (a typo in a path does not
   empty a loaded dictionary). The messages created over the handle take the new dictionary with
   it: each finds its structure again there, and one whose structure the new dictionary lacks
   goes on without one (see "Threads and lifetime" above). VZ_E_NOMEM when memory runs out,
   whatever the file or image holds. vz_dict_last_error tells why an import failed. */

/** Fills the dictionary from an XML dictionary file, replacing its content, version and build
   number (its field mapping stays). VZ_E_FILE when the file cannot be read or is refused. */
VIVOZUZAR_API int VZ_CALL vz_dict_import_file(vz_dict* dict, const char* path);

/** Fills the dictionary from a dictionary image of size bytes, replacing its content, version,
   build number and (when the image carries one) mapping. *used (may be NULL) receives the bytes
   read, which may be fewer than size. VZ_E_INVALID for an image that does not read whole within
   size bytes. */
VIVOZUZAR_API int VZ_CALL vz_dict_import_image(vz_dict* dict, const void* image, size_t size,
                                               size_t* used);

/** Why the last import of the handle failed, as one line of text; VZ_E_NOT_FOUND (an empty text)
   when it succeeded or none was made. A refused dictionary file is told by the path as given,
   the line and the reason: "quote-dict.xml:10: refused: <request id=\"4\"> names the field
   'nosuch', which no <field> defines" (qdtool and the Python module say the same);
   "PATH: refused: WHY" where the fault has no line, "PATH: cannot be opened or read" for a file
   that cannot be had. Text out. */
VIVOZUZAR_API int VZ_CALL vz_dict_last_error(const vz_dict* dict, char* out, size_t capacity,
                                             size_t* length);

/** Writes the dictionary image (the tables, version, build number and mapping). Bytes out: call it
   with NULL and 0 first to ask the size. */
VIVOZUZAR_API int VZ_CALL vz_dict_export_image(const vz_dict* dict, void* out, size_t capacity,
                                               size_t* length);

/** Loads a field-mapper file into the dictionary's mapping, which is emptied first, and enables the
   mapping when enable is nonzero. The dictionary is filled first: the file is matched against
   it. A NULL path only empties the mapping. VZ_E_FILE when the file cannot be read or parsed. */
VIVOZUZAR_API int VZ_CALL vz_dict_load_mapper(vz_dict* dict, const char* path, int enable);

/** Version and build number; either pointer may be NULL. */
VIVOZUZAR_API int VZ_CALL vz_dict_version(const vz_dict* dict, uint16_t* version,
                                          uint16_t* build_no);

/** The structures in table order: their count, and the structure number at index (0 = first);
   VZ_E_NOT_FOUND for an index at or past the count. */
VIVOZUZAR_API int VZ_CALL vz_dict_struct_count(const vz_dict* dict, uint16_t* count);
/** The structure number at index. */
VIVOZUZAR_API int VZ_CALL vz_dict_struct_id(const vz_dict* dict, uint16_t index,
                                            uint16_t* struct_id);

/* The lookups below answer through the field mapping when it is enabled and maps the number
   asked (the displayed fields of a structure, the changed records), as the C++ lookups do. */

/** Number of fields of a structure; VZ_E_NOT_FOUND when the structure is not registered. */
VIVOZUZAR_API int VZ_CALL vz_dict_field_count(const vz_dict* dict, uint16_t struct_id,
                                              uint16_t* count);
/** Field number at a column of a structure; VZ_E_NOT_FOUND for an unknown structure or a column
   at or past its field count. */
VIVOZUZAR_API int VZ_CALL vz_dict_field_id(const vz_dict* dict, uint16_t struct_id, uint16_t column,
                                           uint16_t* field_id);
/** A field's definition, decoded, or its 35 bytes exactly as the image carries them (number and
   width little-endian). VZ_E_NOT_FOUND for an unknown field number. */
VIVOZUZAR_API int VZ_CALL vz_dict_field_info(const vz_dict* dict, uint16_t field_id,
                                             vz_field_info* info);
/** A field's 35 bytes exactly as the image carries them (number and width little-endian).
   VZ_E_NOT_FOUND for an unknown field number. */
VIVOZUZAR_API int VZ_CALL vz_dict_field_record(const vz_dict* dict, uint16_t field_id,
                                               unsigned char record[VZ_FIELD_RECORD_SIZE]);

/** @} */

/** \defgroup capi_cache The cache and the cookies
 * \ingroup capi
 * @{ */

/** The session values of a client, one per field number. */
typedef struct vz_cache vz_cache;
/** The cookie text of one answer, made by a server. */
typedef struct vz_cookies vz_cookies;

/** The session values of a client, one per field number; filled from answers, read into requests
   (vz_message_... below), or set and read directly. */
VIVOZUZAR_API int VZ_CALL vz_cache_create(vz_cache** cache);
/** Frees the cache; NULL is accepted. No message may be left bound to it. */
VIVOZUZAR_API void VZ_CALL vz_cache_free(vz_cache* cache);
/** Stores a copy of length bytes (at most 65535; data may be NULL for length 0) under the field
   number, replacing an earlier value. VZ_E_REFUSED when the cache holds 65,535 numbers. */
VIVOZUZAR_API int VZ_CALL vz_cache_set(vz_cache* cache, uint16_t field_id, const void* data,
                                       size_t length);
/** The value of the field number. Bytes out; VZ_E_NOT_FOUND when the number is not cached. */
VIVOZUZAR_API int VZ_CALL vz_cache_get(const vz_cache* cache, uint16_t field_id, void* out,
                                       size_t capacity, size_t* length);

/** The cookie text a server puts into the return header of one answer: "12=abc&7=x". */
VIVOZUZAR_API int VZ_CALL vz_cookies_create(vz_cookies** cookies);
/** Frees the cookies; NULL is accepted. */
VIVOZUZAR_API void VZ_CALL vz_cookies_free(vz_cookies* cookies);
/** Appends the pair field_id=value. VZ_E_REFUSED, the text unchanged, when the text would exceed
   2047 characters or the value holds "&" (which would split it into pairs on the reader's side). */
VIVOZUZAR_API int VZ_CALL vz_cookies_add(vz_cookies* cookies, uint16_t field_id, const char* value);
/** The cookie text so far. Text out. */
VIVOZUZAR_API int VZ_CALL vz_cookies_text(const vz_cookies* cookies, char* out, size_t capacity,
                                          size_t* length);

/** @} */

/** \defgroup capi_message The common message
 * \ingroup capi
 * @{ */

/** A message over a dictionary: a caller's buffer bound for writing or for reading. */
typedef struct vz_message vz_message;

/** How an item value is coded, on top of the escape code every item gets. The reader passes the
   writer's flags: an item carries no mark of its form. */
#define VZ_ITEM_PLAIN 0u
#define VZ_ITEM_ENCIPHER 1u /**< the enciphered block: Blowfish under the library key */
#define VZ_ITEM_BASE64 2u   /**< Base64 text (after the block, when both are set) */
#define VZ_ITEM_CODED 3u    /**< both: the coded form of the C++ AddItemValue(text, 1) */
#define VZ_ITEM_DIGITS 4u   /**< the digit code, for text items only and never with the others */

/** The error codes a message records (vz_message_last_error). The fatal ones stay until the
   message is bound again, refuse every later append and add_line, and turn the return header
   into an error header (return number -2 and the code's message); the common ones block
   nothing. */
#define VZ_MSG_OVERFLOW 1u        /**< fatal: the text would not fit into the buffer */
#define VZ_MSG_CIPHER 2u          /**< fatal: the cipher refused the value (too long) */
#define VZ_MSG_BASE64 3u          /**< fatal: the Base64 code refused the value (too long) */
#define VZ_MSG_ESCAPE 4u          /**< fatal: the escaped value does not fit into the buffer */
#define VZ_MSG_NO_SCRATCH 5u      /**< fatal: no memory for a coded value */
#define VZ_MSG_TOO_LONG 6u        /**< fatal: a text of 65535 characters or more */
#define VZ_MSG_RETURN_OVERFLOW 7u /**< fatal: the return header does not fit into the buffer */
/** common: set by field number: the field is not in the structure */
#define VZ_MSG_NO_FIELD 600u
#define VZ_MSG_NO_ITEM 601u /**< common: set by field number: the line has no such item */

/** Makes a message over a dictionary (required) and a cache (may be NULL). */
VIVOZUZAR_API int VZ_CALL vz_message_create(vz_dict* dict, vz_cache* cache, vz_message** message);
/** Frees the message; NULL is accepted. The buffer stays the caller's. */
VIVOZUZAR_API void VZ_CALL vz_message_free(vz_message* message);

/** Binds the caller's buffer of size bytes for writing a message of the structure (an empty,
   zero-terminated text from then on), clearing both error codes. VZ_E_NOT_FOUND when the
   dictionary has no such structure; the message is then unbound. */
VIVOZUZAR_API int VZ_CALL vz_message_bind_write(vz_message* message, uint16_t struct_id,
                                                char* buffer, size_t size);
/** Binds received bytes for reading as a message of the structure; the bytes are never written
   and need no terminating zero byte. With a cache bound, the cookies of the return header that
   the dictionary marks as cache fields go into the cache. The current line is then line 1, the
   first row of an answer (line 0 of a request: vz_message_move_to_line(message, 0)). */
VIVOZUZAR_API int VZ_CALL vz_message_bind_read(vz_message* message, uint16_t struct_id,
                                               const char* buffer, size_t size);

/** Where a received text's first fault stands (vz_message_check). */
typedef struct vz_message_place {
  uint32_t line;   /**< from 0; line 0 of an answer is its return header */
  uint32_t column; /**< the item within that line, from 0 */
  uint32_t offset; /**< the byte offset from the text's start */
} vz_message_place;

/** Checks that text[0, size) is a whole message of the structure, as qdtool msg decode and the
   Python module check it before they read: an answer (request 0) is its return header and rows,
   a request (request 1) one line, every line's items those of its kind, closed by "|", their
   escape code whole, the lines ended by CR LF. VZ_OK when it is. VZ_E_INVALID when it is not:
   *place (may be NULL) is where the first fault stands, and the refusal is told as one line in
   the tool's words ("malformed message: ..."), text out (left empty when it does not fit; the
   length is told all the same). VZ_E_NOT_FOUND when the dictionary has no such structure. The
   coded forms of the values are not looked at: a read tells those. */
VIVOZUZAR_API int VZ_CALL vz_message_check(const vz_dict* dict, uint16_t struct_id, int request,
                                           const char* text, size_t size, vz_message_place* place,
                                           char* out, size_t capacity, size_t* length);

/** Writing an answer, row by row: the items of a row in column order, then add_line. Each
   returns VZ_E_MESSAGE when the message refuses (a fatal code is recorded, or was already), and
   VZ_E_STATE on a message not bound for writing. Texts hold fewer than 65535 bytes, byte values
   at most 65535 bytes (less when coded: 65526 enciphered, 49149 reaching Base64). */
VIVOZUZAR_API int VZ_CALL vz_message_add_text(vz_message* message, const char* text,
                                              unsigned flags);
/** Appends length bytes (data may be NULL for length 0) in the coded forms of flags. */
VIVOZUZAR_API int VZ_CALL vz_message_add_bytes(vz_message* message, const void* data, size_t length,
                                               unsigned flags);
/** Appends the number as decimal text. */
VIVOZUZAR_API int VZ_CALL vz_message_add_long(vz_message* message, int32_t value);
/** Appends the number as decimal text. */
VIVOZUZAR_API int VZ_CALL vz_message_add_flag(vz_message* message, uint8_t value);
/** Closes the current line. A request, too, is closed with it (or with
   vz_message_fill_cache_and_add_line) before it is sent. */
VIVOZUZAR_API int VZ_CALL vz_message_add_line(vz_message* message);

/** Writing a request: sets the item of a field of the structure in the current line, in any
   order; the first set of a line lays out one empty item per field. These work after a fatal
   error too. VZ_E_MESSAGE with common code VZ_MSG_NO_FIELD when the field is not in the
   structure, or a fatal code when the value does not fit. */
VIVOZUZAR_API int VZ_CALL vz_message_set_text(vz_message* message, uint16_t field_id,
                                              const char* text, unsigned flags);
/** Sets the item of the field to length bytes (data may be NULL for length 0) in the coded
   forms of flags. */
VIVOZUZAR_API int VZ_CALL vz_message_set_bytes(vz_message* message, uint16_t field_id,
                                               const void* data, size_t length, unsigned flags);
/** Sets the item of the field to the number as decimal text. */
VIVOZUZAR_API int VZ_CALL vz_message_set_long(vz_message* message, uint16_t field_id,
                                              int32_t value);
/** Sets the item of the field to the number as decimal text. */
VIVOZUZAR_API int VZ_CALL vz_message_set_flag(vz_message* message, uint16_t field_id,
                                              uint8_t value);

/** Puts the return header in front of the rows written: the return number, a message (may be
   NULL), the total of records, the cookies (may be NULL) and a next-page identifier (NULL: no
   next page; "" an empty one). VZ_E_MESSAGE when a fatal code is recorded or the header does not
   fit: the whole text is then the error header. */
VIVOZUZAR_API int VZ_CALL vz_message_set_return(vz_message* message, int32_t return_no,
                                                const char* text, int32_t total,
                                                const vz_cookies* cookies, const char* next_page);

/** The bytes to pass on from the buffer's start: the text written and its terminating zero byte.
   VZ_E_STATE unless the message is bound for writing. */
VIVOZUZAR_API int VZ_CALL vz_message_used_length(const vz_message* message, size_t* length);

/** Reading the return header (line 0), whatever the current line. A text is an answer when its
   line 0 is five items, each closed by "|", followed by the line separator "\r\n" (as
   vz_message_set_return writes it; the items may be empty). Any other text (garbage, an HTML
   error page, an empty text, a request line, a header cut before its line end) is no answer, and
   each of these reads gives VZ_E_NOT_FOUND for it, a text out left empty. The next page is the
   identifier without the field's leading "P"; VZ_E_NOT_FOUND also when the answer has no next
   page (its field is empty). */
VIVOZUZAR_API int VZ_CALL vz_message_return_no(vz_message* message, int32_t* return_no);
/** The message of the return header. Text out. */
VIVOZUZAR_API int VZ_CALL vz_message_return_text(vz_message* message, char* out, size_t capacity,
                                                 size_t* length);
/** The total of records of the return header. */
VIVOZUZAR_API int VZ_CALL vz_message_return_total(vz_message* message, int32_t* total);
/** The cookie text of the return header ("12=abc&7=x"). Text out. */
VIVOZUZAR_API int VZ_CALL vz_message_return_cookies(vz_message* message, char* out, size_t capacity,
                                                    size_t* length);
/** The next-page identifier of the return header. Text out. */
VIVOZUZAR_API int VZ_CALL vz_message_return_next_page(vz_message* message, char* out,
                                                      size_t capacity, size_t* length);

/** Lines. The count is the number of lines after line 0 (the rows of an answer); the empty end
   after the last line separator is no row. Read loop: for each of count rows read its items,
   then vz_message_move_next. Line numbers are 16-bit: a message of more than 65,535 rows is read
   past that with move_next only. The moves return VZ_E_NOT_FOUND when there is no such line. */
VIVOZUZAR_API int VZ_CALL vz_message_line_count(vz_message* message, uint16_t* count);
/** Makes line the current line (0 is the return header of an answer). */
VIVOZUZAR_API int VZ_CALL vz_message_move_to_line(vz_message* message, uint16_t line);
/** Makes the line after the current one the current line. */
VIVOZUZAR_API int VZ_CALL vz_message_move_next(vz_message* message);

/** Reading items of the current line, by column (the displayed column when the structure is
   mapped) or by field number. VZ_E_NOT_FOUND when the line has no such item or the structure no
   such field; VZ_E_INVALID when the item's text does not decode with the flags given, or its
   value holds more than the 65535 bytes a value can (a received text; it is not cut). Text
   reads are text out, byte reads bytes out. */
VIVOZUZAR_API int VZ_CALL vz_message_get_text(vz_message* message, uint16_t column, unsigned flags,
                                              char* out, size_t capacity, size_t* length);
/** The text of the field's item in the current line. Text out. */
VIVOZUZAR_API int VZ_CALL vz_message_get_text_by_field(vz_message* message, uint16_t field_id,
                                                       unsigned flags, char* out, size_t capacity,
                                                       size_t* length);
/** The value of the item at column of the current line. Bytes out. */
VIVOZUZAR_API int VZ_CALL vz_message_get_bytes(vz_message* message, uint16_t column, unsigned flags,
                                               void* out, size_t capacity, size_t* length);
/** The value of the field's item in the current line. Bytes out. */
VIVOZUZAR_API int VZ_CALL vz_message_get_bytes_by_field(vz_message* message, uint16_t field_id,
                                                        unsigned flags, void* out, size_t capacity,
                                                        size_t* length);
/** Numbers: the item's leading decimal number (blanks skipped, optional sign; no digits read as
   0), cut to the width of the result. */
VIVOZUZAR_API int VZ_CALL vz_message_get_long(vz_message* message, uint16_t column, int32_t* value);
/** The number of the field's item in the current line, as vz_message_get_long reads it. */
VIVOZUZAR_API int VZ_CALL vz_message_get_long_by_field(vz_message* message, uint16_t field_id,
                                                       int32_t* value);
/** The number of the item at column, as vz_message_get_long reads it, cut to 8 bits. */
VIVOZUZAR_API int VZ_CALL vz_message_get_flag(vz_message* message, uint16_t column, uint8_t* value);
/** The number of the field's item, as vz_message_get_long reads it, cut to 8 bits. */
VIVOZUZAR_API int VZ_CALL vz_message_get_flag_by_field(vz_message* message, uint16_t field_id,
                                                       uint8_t* value);

/** The codes the message recorded (0 when none); either pointer may be NULL. */
VIVOZUZAR_API int VZ_CALL vz_message_last_error(const vz_message* message, uint32_t* fatal,
                                                uint32_t* common);
/** The message text (GBK) an error header carries for a fatal code: the one of the code, or the
   text of "other fatal error" for a code without its own. Text out. VZ_E_NOT_FOUND for 0 and the
   common codes, which have none. */
VIVOZUZAR_API int VZ_CALL vz_error_message(uint32_t code, char* out, size_t capacity,
                                           size_t* length);

/** The cache: takes the cache fields of the current row into the bound cache (reading an answer);
   fills the cache fields of the request line from it (writing). VZ_E_STATE without a cache.
   Taking gives VZ_E_NOT_FOUND when an item of a cache field cannot be read from the row. Filling
   stops at the first cache field the cache does not hold (VZ_E_NOT_FOUND; the later
   ones stay unset), and returns VZ_E_MESSAGE when a set is refused. The third fills, then closes
   the line whatever the filling gave, and returns the first failure of the two. */
VIVOZUZAR_API int VZ_CALL vz_message_take_cache_fields(vz_message* message);
/** Fills the cache fields of the request line from the bound cache (writing). */
VIVOZUZAR_API int VZ_CALL vz_message_fill_cache_fields(vz_message* message);
/** Fills the cache fields of the request line, then closes the line. */
VIVOZUZAR_API int VZ_CALL vz_message_fill_cache_and_add_line(vz_message* message);

/** @} */

/** \defgroup capi_codecs The value codecs
 * \ingroup capi
 * @{ */

/** The escape code of item text: every byte but the 18 unsafe ones (0x00 to 0x0F, "\\", "|")
   stands for itself; those become a backslash and a letter. Encoding is text out, decoding bytes
   out; VZ_E_INVALID for a lone backslash or one followed by no escape letter. */
VIVOZUZAR_API int VZ_CALL vz_escape_encode(const void* data, size_t length, char* out,
                                           size_t capacity, size_t* out_length);
/** Undoes the escape code of length characters of text. Bytes out. */
VIVOZUZAR_API int VZ_CALL vz_escape_decode(const char* text, size_t length, void* out,
                                           size_t capacity, size_t* out_length);

/** Base64 (RFC 4648, "=" padding, no line breaks). Encoding is text out, decoding bytes out;
   VZ_E_INVALID for a length that is no multiple of 4 or a character outside the alphabet. */
VIVOZUZAR_API int VZ_CALL vz_base64_encode(const void* data, size_t length, char* out,
                                           size_t capacity, size_t* out_length);
/** Decodes length characters of Base64 text. Bytes out. */
VIVOZUZAR_API int VZ_CALL vz_base64_decode(const char* text, size_t length, void* out,
                                           size_t capacity, size_t* out_length);

/** The enciphered form of an item value: the block (the length as 2 bytes little-endian, the value,
   fill up to a multiple of 8 bytes) enciphered with Blowfish under the library key. An item
   written with VZ_ITEM_CODED holds the Base64 text of this block. Bytes out both ways; the value
   is at most 65526 bytes (VZ_E_ARGUMENT beyond). Deciphering gives VZ_E_INVALID for a block whose
   length is 0 or no multiple of 8, or whose stored length exceeds it (another key, or no block). */
VIVOZUZAR_API int VZ_CALL vz_encipher_item(const void* value, size_t length, void* out,
                                           size_t capacity, size_t* out_length);
/** Deciphers an enciphered block of length bytes back into the value. Bytes out. */
VIVOZUZAR_API int VZ_CALL vz_decipher_item(const void* block, size_t length, void* out,
                                           size_t capacity, size_t* out_length);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* VIVOZUZAR_C_H */
