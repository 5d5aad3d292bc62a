// Names of the volumes after the first, derived exactly as the reader derives
// them when it goes on to the next volume.
#pragma once

#include <string>

namespace packer {

// The name of the volume after `name`. numericTail: count the digits before
// the extension (data1.pkg -> data2.pkg); otherwise count in the extension
// (data.pkg -> data.p00 -> data.p01). Returns an empty string when numeric
// mode finds no digit to count.
std::string NextVolumeName(const std::string& name, bool numericTail);

// Whether `name` can start a set of numbered volumes: its file name part has
// a '.' with a decimal digit somewhere before it.
bool CanNumberVolumes(const std::string& name);

} // namespace packer
