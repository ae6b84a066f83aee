// The refusal line of a shape fault, told from the faulty line alone (which begins at
// lineOffset of the text): what DescribeMessageShape and CMessageReader::Describe share.
// Internal to the common message.
#pragma once

#include <cstdint>

#include "common/MessageShape.h"

namespace vz {

// As DescribeMessageShape: at most size bytes of the line, zero-terminated when size > 0; the
// whole line's length. line may be null (then header texts are not quoted).
uint32_t DescribeFault(const MessageShape& shape, const char* line, uint32_t lineLength,
                       uint64_t lineOffset, char* out, uint32_t size);

}  // namespace vz
