#pragma once
// Settings files in the INI form ("[Section]" lines, then "Key=Value" lines),
// read and written the way the game's settings expect: section and key names
// match without regard to case, values lose the blanks around them, and a
// missing file, section or key gives the caller's default.

// Copies the value (or the default, or the empty text when the default is
// null) into out, cut to size-1 characters; returns the number of characters
// copied. Nothing is written when size is 0 or below.
int PlatformGetProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                             int size, const char* file);

// The value read as a decimal integer: the default when the key is missing,
// 0 when the value does not start with a number.
int PlatformGetProfileInt(const char* section, const char* key, int defaultValue, const char* file);

// Sets the key to the value, adding the section and the key as needed and
// creating the file when it is missing; a null value removes the key, a null
// key the whole section. The file is replaced whole, so a failed write leaves
// the old file as it was. 1 on success, 0 on failure.
int PlatformWriteProfileString(const char* section, const char* key, const char* value, const char* file);
