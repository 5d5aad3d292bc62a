// Continuation of an entry into the next volume of a split package.
#pragma once

#include <string>

// Opens the next volume and positions the input at the continued entry's
// packed data. False (no archive file open afterwards) when it is missing,
// holds no archive or has no file header; Reader.CutHeader is then set when
// the volume ends inside a header.
bool ContinueInNextVolume();

// Rewrites Engine.ArchiveName to the next volume's name. Numeric-tail mode
// counts the digits before the extension (disk9.rar -> disk10.rar); otherwise
// the extension counts (data.pkg -> data.p00, r99 -> s00). False when there is
// no next name (numeric-tail mode without a digit before the last '.').
bool MakeNextVolumeName(bool numericTail);

// Whether drive number `drive` (A = 0) is removable, as the host sees it.
bool IsRemovableDrive(int drive);
