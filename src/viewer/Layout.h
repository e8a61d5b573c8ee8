#pragma once
// The screen's layout: the cleared screen at the start, the key legend on row 25 and the empty text
// window, and the cursor's shape.

// The whole screen cleared in the start-up colours (the console's window is still the whole screen).
void ClearScreen();
// The key legend on row 25 and the empty text window, which stays the active window.
void DrawLayout();
// 0: the cursor hidden (scan lines 14 to 0); 1: its normal shape (6 to 7). No other value.
void SetCursorShape(int mode);
