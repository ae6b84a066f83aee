// When CQdCommon may take its short ways, and its checks against its dictionary's changes, inline
// for the item reads and writes that begin with them: while no dictionary of the process changes,
// one load and one compare.
#pragma once

#include "common/QdCommon.h"
#include "dict/DictChanges.h"

// FindColumnOfField and the use it hands the column to are compiled into the caller's first
// step (and, once more, into the search out of line): the usual way makes no call.
#if defined(__GNUC__)
#define VZ_COLUMN_USE __attribute__((always_inline))
#define VZ_COLUMN_SEARCH __attribute__((noinline, cold))
#else
#define VZ_COLUMN_USE
#define VZ_COLUMN_SEARCH
#endif

// The rule of the short ways, written here once. A short way skips part of the general steps on
// the strength of what the message remembers (its State): the read cursor and the column that
// follows it, the field hint, that the record lists every field number once, that the mapping
// leaves the structure alone; and the write shortcuts for short values with nothing to escape.
// Each gives exactly what the general steps give, and each is taken only
//   - while this predicate holds: no dictionary of the process has changed since the message
//     last looked at its own (so what it found there still holds), and the test hook is off
//     (under it the message never takes a look as current: State::Looked). The appends, which
//     depend on no dictionary, ask their room instead: State::shortRoom, none under the hook;
//   - while what it rests on is still remembered: every change of the text, the current line or
//     the binding forgets the position, every new record, dictionary or buffer forgets the rest
//     (State::Forget);
//   - for a following column, also only while the mapping leaves the structure's columns as
//     they are (MayFollow, asked where it is remembered).
// A change of any dictionary turns the predicate off until the next operation that looks
// (SyncWithDict): the general paths begin with that look, the short ways only ask.
inline bool CQdCommon::ShortWaysHold() const {
  return vz::DictChangesNow() == state_.seenChanges;
}

inline bool CQdCommon::MayFollow() const {
  return (!dict || state_.mapsNothing == 1) && ShortWaysHold();
}

inline void CQdCommon::SyncWithDict() {
  if (!ShortWaysHold()) CheckDict();
}

inline void CQdCommon::PlaceCursor(uint32_t line, uint32_t column, uint32_t start, uint32_t end) {
  State& s = state_;
  s.cursorLine = line;
  s.cursorColumn = column;
  s.cursorStart = start;
  s.cursorEnd = end;
  const bool closed = end < m_dwSearchLimit && binding.buffer[end] == '|';
  s.followingColumn = closed && MayFollow() ? column + 1 : State::kNoColumn;
}

inline void CQdCommon::FollowLineStart() {
  if (MayFollow()) {
    state_.cursorLine = linePos;
    state_.followingColumn = 0;
    state_.cursorEnd = linePos - 1;  // the cursor is none: only its end says where column 0 is
  }
}

template <class Use>
VZ_COLUMN_USE inline auto CQdCommon::FindColumnOfField(uint16_t fieldID, Use use) {
  // The column after the last one found, in a record known to list every number once (which
  // is known only of the bound record, and only of one with two or more numbers): the first
  // step, and the only one for a reader or writer going through the fields in order.
  State& s = state_;
  if (s.fieldsDistinct == 1 && ShortWaysHold()) {
    const tagQDSTRUCT_INFO* info = binding.structInfo;
    const uint32_t k = s.fieldHint + 1u >= info->wFieldNum ? 0 : s.fieldHint + 1u;
    if (info->pwFieldID[k] == fieldID) {
      s.fieldHint = static_cast<uint16_t>(k);
      return use(static_cast<int32_t>(k));
    }
  }
  return SearchFieldListThen(fieldID, use);
}

template <class Use>
VZ_COLUMN_SEARCH auto CQdCommon::SearchFieldListThen(uint16_t fieldID, Use use) {
  return use(SearchFieldList(fieldID));
}
