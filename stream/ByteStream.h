/// \file
/// CByteStream: typed values, byte runs and zero-terminated strings written and read one after
/// the other in a buffer that the caller owns and sizes. The stream never allocates, grows or
/// frees the buffer. Every value is stored as its little-endian bytes with no tag, no length and
/// no alignment; long and unsigned long take 4 bytes on every platform. Every operation returns 1
/// on success and 0 on refusal, and a refusal changes neither the buffer, the position nor used.
///
/// Two bounds, on purpose different, which stored data and callers rely on:
///   - fixed-width writes and WriteBinary need position + n < capacity (never the last byte);
///   - WriteString needs position + n <= capacity (a string may end on the last byte).
/// Reads stop at used. Sums are taken without wrap-around, so a position past capacity (after
/// SeekTo) refuses every write and a position past used refuses every read.
#pragma once

#include <cstdint>

#include "../lib/Export.h"

/// Typed values, byte runs and strings, one after the other in a caller's buffer (above).
class VIVOZUZAR_API CByteStream {
 public:
  /// A view of buffer: writes may use capacity bytes, reads see the first used bytes. Pass
  /// used = 0 to write a fresh buffer, or the length of the data already there to read it.
  /// The position starts at 0. The buffer must outlive the stream.
  CByteStream(unsigned char* buffer, uint32_t capacity, uint32_t used);
  /// Copies share the caller's buffer; each keeps its own used and position, uncoordinated.
  CByteStream(const CByteStream& other);
  /// The same for an assignment: the buffer is shared, used and the position copied.
  CByteStream& operator=(const CByteStream& other);
  /// Leaves the buffer untouched.
  virtual ~CByteStream();

  /// The bytes of data the stream holds: what reads may see.
  uint32_t GetUsed() const;
  /// Sets the position to 0.
  void SeekToBegin();
  /// Sets the position to used, where the next write appends.
  void SeekToEnd();
  /// Sets the position without comparing it with used or capacity.
  void SeekTo(uint32_t offset);
  /// Empties the stream (position and used 0); the bytes stay as they were.
  void Truncate();

  /// Writes a char (1 byte) at the position; writing before used overwrites in place and never
  /// lowers used, writing past used raises used to the end of the write. So do all the writes.
  int WriteChar(char value);
  /// Writes an unsigned char: 1 byte.
  int WriteByte(unsigned char value);
  /// Writes a short: 2 bytes.
  int WriteShort(short value);
  /// Writes an unsigned short: 2 bytes.
  int WriteUShort(unsigned short value);
  /// Writes a word, as WriteUShort: 2 bytes.
  int WriteWord(unsigned short value);
  /// Writes a truth value as an int: 4 bytes.
  int WriteBool(int value);
  /// Writes an int: 4 bytes.
  int WriteInt(int value);
  /// Stores the low 32 bits; on LP64 a long beyond 32 bits does not survive the trip.
  int WriteLong(long value);
  /// Writes an unsigned long: its low 32 bits, 4 bytes.
  int WriteULong(unsigned long value);
  /// Writes an unsigned int: 4 bytes.
  int WriteUint(unsigned int value);
  /// Writes a double word, as WriteULong: 4 bytes.
  int WriteDWord(unsigned long value);
  /// Writes a float (4 bytes): the bytes of the argument as passed, a signalling NaN included. On
  /// 32-bit x86 without SSE a caller's copy of the value through the x87 registers may already have
  /// quietened it.
  int WriteFloat(float value);
  /// Writes a double: 8 bytes, as WriteFloat stores its 4.
  int WriteDouble(double value);
  /// Writes length bytes of data with no length prefix. Length 0 succeeds while
  /// position < capacity. Refuses a null data with length > 0. data may lie in the buffer.
  int WriteBinary(const void* data, uint32_t length);
  /// Writes the characters and their terminating zero; a null text is the empty string.
  int WriteString(const char* text);

  /// Reads a char (1 byte) from the position; this and the reads below refuse when the value
  /// would pass used. 4-byte values are copied bit for bit (a float comes back with the very bits
  /// it was written with); ReadLong sign-extends and ReadULong / ReadDWord zero-extend the 4
  /// stored bytes on LP64.
  int ReadChar(char& value);
  /// Reads an unsigned char: 1 byte.
  int ReadByte(unsigned char& value);
  /// Reads a short: 2 bytes.
  int ReadShort(short& value);
  /// Reads an unsigned short: 2 bytes.
  int ReadUShort(unsigned short& value);
  /// Reads a word, as ReadUShort: 2 bytes.
  int ReadWord(unsigned short& value);
  /// Reads a truth value written by WriteBool: 4 bytes.
  int ReadBool(int& value);
  /// Reads an int: 4 bytes.
  int ReadInt(int& value);
  /// Reads a long: 4 bytes, sign-extended.
  int ReadLong(long& value);
  /// Reads an unsigned long: 4 bytes, zero-extended.
  int ReadULong(unsigned long& value);
  /// Reads an unsigned int: 4 bytes.
  int ReadUint(unsigned int& value);
  /// Reads a double word, as ReadULong: 4 bytes.
  int ReadDWord(unsigned long& value);
  /// Reads a float: 4 bytes, bit for bit.
  int ReadFloat(float& value);
  /// Reads a double: 8 bytes, bit for bit.
  int ReadDouble(double& value);
  /// Copies length bytes into data. Refuses a null data with length > 0.
  int ReadBinary(void* data, uint32_t length);
  /// Reads the zero-terminated string at the position into text, which holds size bytes. A
  /// longer string arrives cut to size - 1 characters, always terminated, and is consumed
  /// whole. Refuses size 0, a null text, the end of the data, and a string whose zero byte is
  /// not before used.
  int ReadString(char* text, uint32_t size);

 private:
  int Put(const void* bytes, uint32_t n);
  int Take(void* bytes, uint32_t n);

  unsigned char* m_pbyBuffer;
  uint32_t m_dwCapacity;
  uint32_t m_dwUsed;
  uint32_t m_dwPosition;
};
