// Names of the volumes after the first. The reader derives the next name from
// the current one when an entry goes on in the next volume; the writer names
// the volumes it makes with the same function, so the two cannot disagree.
#pragma once

#include <string>

// Rewrites `name` to the next volume's name. The extension first becomes
// kDefaultArchiveExtension when there is none or it is empty, "exe" or "sfx"
// (in any case). numericTail: the nearest digit left of the last '.' counts
// up, carrying leftwards, and the extension stays (disk9.rar -> disk10.rar);
// false when no digit comes before the last '.'. Otherwise the extension
// counts (data.pkg -> data.p00 -> data.p01, r99 -> s00, 999 -> A00).
bool NextVolumeName(std::string& name, bool numericTail);

// Whether numeric-tail mode counts within the file name itself: the part
// after the last '/' or '\' has a '.' with a decimal digit before it. (The
// rule above may otherwise count a digit of a folder name.)
bool CanNumberVolumes(const std::string& name);
