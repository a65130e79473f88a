#pragma once
// Value sets shared by the form language and the model; the face kinds
// (FACE_MINCHO, FACE_GOTHIC) are the fonts' own.

#include "gfx/Font.h"

enum : int { PAPER_A3 = 0, PAPER_A4 = 1 };
enum : int { DIR_LANDSCAPE = 0, DIR_PORTRAIT = 1 };
enum : int { MARGIN_TOP = 0, MARGIN_LEFT = 1, MARGIN_BOTTOM = 2, MARGIN_RIGHT = 3 };
enum : int { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2 };
enum : int { VALIGN_TOP = 0, VALIGN_CENTER = 1, VALIGN_BOTTOM = 2 };
enum : int { LINE_SOLID = 0, LINE_NULL = 1, LINE_DASH = 2, LINE_UNSET = 3 };
