#ifndef QUARN_FAILED_SCANS_H_
#define QUARN_FAILED_SCANS_H_

// What the patched external scanners (the *-failed-scans patches beside this file) keep of their
// failed scans. The parser asks a scanner for a token again at every position error recovery tries,
// and at every token of a run of lines; a scanner that reads on to the end of the run each time
// makes the parse take time growing with the square of the run's length. A scan known to read the
// same text into the same state as a failed one fails at once instead. Kept for the whole parse and
// never serialized: it describes the text, not the parse state.

#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>

typedef struct TSLexer TSLexer;

// The byte offset of the lexer's lookahead character (tree-sitter-lexer-position.patch).
uint32_t ts_lexer_lookahead_byte(const TSLexer *lexer);

// The lookahead character's position, and a move of the lexer to such a position met earlier in the
// parse (tree-sitter-lexer-position.patch): a scanner that remembers where a scan found a long token
// ends a later scan bound to find the same token there without reading the text between again.
void ts_lexer_lookahead_position(const TSLexer *lexer, uint32_t *byte, uint32_t *row, uint32_t *column);
void ts_lexer_move_to(TSLexer *lexer, uint32_t byte, uint32_t row, uint32_t column);

typedef struct {
  uint32_t byte;
  uint32_t row;
  uint32_t column;  // in bytes
} LexerPosition;

static inline LexerPosition lexer_position(const TSLexer *lexer) {
  LexerPosition position;
  ts_lexer_lookahead_position(lexer, &position.byte, &position.row, &position.column);
  return position;
}

static inline void lexer_move_to(TSLexer *lexer, LexerPosition position) {
  ts_lexer_move_to(lexer, position.byte, position.row, position.column);
}

// A scan that found its token `symbol` (the scanner's own token type), scanning in `mode` (whatever
// else decides what a scan finds, as the scanner numbers it) from `from`; the character at `decider`
// decided the token. A scan in that mode starting at `from`, or anywhere from `aligned_from` through
// `through` (which starts read from there what this one read, each scanner says), finds the same
// token, decided by the same character: the lexer moves there at once instead of reading the text
// between again.
typedef struct {
  bool known;
  int mode;
  int symbol;
  uint32_t from;
  uint32_t aligned_from;
  uint32_t through;
  LexerPosition decider;
} FoundScan;

// Error recovery asks in turn for a string's end, for the text before an escape and for what follows:
// a few found scans are kept, replaced in turn, each answering the scans that would read what it read.
#define FOUND_SCAN_SLOTS 4

typedef struct {
  FoundScan slots[FOUND_SCAN_SLOTS];
  unsigned next;
} FoundScans;

// The found scan that answers a scan in `mode` starting at `start`, if any.
static inline const FoundScan *found_scan_around(const FoundScans *scans, int mode, uint32_t start) {
  for (unsigned i = 0; i < FOUND_SCAN_SLOTS; i++) {
    const FoundScan *found = &scans->slots[i];
    if (found->known && found->mode == mode &&
        (start == found->from || (found->aligned_from <= start && start <= found->through))) {
      return found;
    }
  }
  return NULL;
}

static inline void found_scan_remember(FoundScans *scans, FoundScan found) {
  scans->slots[scans->next] = found;
  scans->next = (scans->next + 1) % FOUND_SCAN_SLOTS;
}

// The starts of scans known to fail, from `from` to `to`: what a failed scan read, as each scanner
// says.
typedef struct {
  uint32_t from;
  uint32_t to;
  bool known;
} FailedScan;

static inline bool failed_scan_covers(const FailedScan *scan, uint32_t start) {
  return scan->known && scan->from <= start && start <= scan->to;
}

// A scan that skipped from `from` up to `to` (the last line end at `last_line_end`, when it saw one)
// and found no token there, for the valid tokens and the state it decided on.
typedef struct {
  bool known;
  bool saw_line_end;
  const bool *valid_symbols;  // the parse state's set: one array per set, so the pointer tells them apart
  uint32_t state_hash;
  uint32_t from;
  uint32_t last_line_end;
  uint32_t to;
} FailedSkip;

// The parser may try a few stack versions in turn, each asking with its own valid tokens and state:
// one failed skip is kept for each of the last few.
#define FAILED_SKIP_SLOTS 4

typedef struct {
  FailedSkip slots[FAILED_SKIP_SLOTS];
  unsigned oldest;
} FailedSkips;

// The failed skip for these valid tokens and state whose stretch holds `start`, if any.
static inline const FailedSkip *failed_skip_around(const FailedSkips *skips, const bool *valid_symbols,
                                                   uint32_t state_hash, uint32_t start) {
  for (unsigned i = 0; i < FAILED_SKIP_SLOTS; i++) {
    const FailedSkip *skip = &skips->slots[i];
    if (skip->known && skip->valid_symbols == valid_symbols && skip->state_hash == state_hash &&
        skip->from <= start && start <= skip->to) {
      return skip;
    }
  }
  return NULL;
}

// Keeps `skip` in the slot of its valid tokens and state, or else in the oldest slot.
static inline void failed_skip_remember(FailedSkips *skips, FailedSkip skip) {
  unsigned slot = skips->oldest;
  for (unsigned i = 0; i < FAILED_SKIP_SLOTS; i++) {
    const FailedSkip *held = &skips->slots[i];
    if (held->known && held->valid_symbols == skip.valid_symbols && held->state_hash == skip.state_hash) {
      slot = i;
    }
  }
  if (slot == skips->oldest) {
    skips->oldest = (slot + 1) % FAILED_SKIP_SLOTS;
  }
  skips->slots[slot] = skip;
}

// A hash of a serialized state, to tell states apart in a FailedSkip.
static inline uint32_t state_hash(const char *buffer, unsigned length) {
  uint32_t hash = 2166136261u;
  for (unsigned i = 0; i < length; i++) {
    hash = (hash ^ (uint8_t)buffer[i]) * 16777619u;
  }
  return hash;
}

// A growing list of byte offsets or counts.
typedef struct {
  uint32_t *items;
  uint32_t count;
  uint32_t capacity;
} Numbers;

// Appends `number`; false when memory runs out, which leaves the list as it was.
static inline bool numbers_push(Numbers *numbers, uint32_t number) {
  if (numbers->count == numbers->capacity) {
    uint32_t grown = numbers->capacity ? numbers->capacity * 2 : 64;
    uint32_t *bigger = (uint32_t *)realloc(numbers->items, grown * sizeof(uint32_t));
    if (!bigger) {
      return false;
    }
    numbers->items = bigger;
    numbers->capacity = grown;
  }
  numbers->items[numbers->count++] = number;
  return true;
}

// How many of the ascending `numbers` are below `number`.
static inline uint32_t numbers_below(const Numbers *numbers, uint32_t number) {
  uint32_t low = 0, high = numbers->count;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    if (numbers->items[middle] < number) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// Whether the ascending `numbers` hold `number`.
static inline bool numbers_hold(const Numbers *numbers, uint32_t number) {
  uint32_t below = numbers_below(numbers, number);
  return below < numbers->count && numbers->items[below] == number;
}

static inline void numbers_swap(Numbers *a, Numbers *b) {
  Numbers held = *a;
  *a = *b;
  *b = held;
}

static inline void numbers_delete(Numbers *numbers) {
  free(numbers->items);
  numbers->items = NULL;
  numbers->count = numbers->capacity = 0;
}

#endif  // QUARN_FAILED_SCANS_H_
