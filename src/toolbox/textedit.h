// TextEdit at the depth the game needs: a record keeps its text in a guest handle and
// edits it byte by byte at the selection. No line layout, scrolling or highlighting;
// drawing is wrapped text in the record's destination rectangle. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolbox/rect.h"

// TERec: a 104-byte record behind a handle; the fields kept here.
constexpr uint32_t kTERecSize = 104;
constexpr uint32_t kTEDestRect = 0, kTEViewRect = 8, kTESelStart = 32, kTESelEnd = 34, kTEActive = 36,
                   kTELength = 60, kTEHText = 62, kTEInPort = 82;

// A cleared record with both rectangles, an empty text handle and the current port as
// inPort. 0 when the heap has no room for it.
uint32_t te_new(const QdRect& dest, const QdRect& view);
// Frees the text handle, then the record's handle. A null handle is ignored.
void te_dispose(uint32_t te);
void te_set_active(uint32_t te, bool active);
// Stores both ends as they are; positions past the text count as its end.
void te_set_select(uint32_t te, int16_t sel_start, int16_t sel_end);
// Backspace (8) removes the selection, or the byte before a caret; any other byte
// replaces the selection. The selection becomes a caret after the edit.
void te_key(uint32_t te, uint8_t key);
// Inserts the bytes at the selection's start (the end of the text when beyond it); the
// selection stays where it was.
void te_insert(uint32_t te, const uint8_t* bytes, int32_t count);
// Removes the selection when it is a range within the text; the selection end then
// equals its start.
void te_delete(uint32_t te);
// Draws the text left-justified into destRect of the current port (not erased first).
void te_update(uint32_t te);
// The record's text.
std::string te_text(uint32_t te);
