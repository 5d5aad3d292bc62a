/*
 * Feeds packed bytes to the decoders and takes their unpacked bytes back. Engine.PackedLeft bounds
 * reads to the current volume's share of the entry, and reading crosses into the next volume when
 * that share runs out. Output updates the byte count, checksum and progress together.
 */
#include "installer/extract/packed_io.h"

#include <cerrno>

#include "installer/extract/archive.h"
#include "installer/extract/destination.h"
#include "installer/extract/engine_state.h"
#include "installer/extract/fatal.h"
#include "installer/extract/volume.h"
#include "installer/format/checksum.h"

int64_t RemainingUnpackedSize = 0;
bool SkipWrite = false;

// For 100 bytes with 60 left in this volume, reads 60, switches volumes and reads the other 40. A
// failed switch shows up as a null ArchiveFile on the next pass.
int32_t ReadPackedBytes(uint8_t* buffer, int32_t count) {
    int32_t total = 0;
    while (count > 0) {
        uint32_t chunk = uint32_t(count) < Engine.PackedLeft ? uint32_t(count) : Engine.PackedLeft;
        // The next volume failed to open: the entry's data ends here.
        if (!Reader.ArchiveFile) return 0;
        size_t got = chunk ? std::fread(buffer + total, 1, chunk, Reader.ArchiveFile) : 0;
        total += int32_t(got);
        count -= int32_t(got);
        Engine.PackedLeft -= uint32_t(got);
        if (Engine.PackedLeft == 0 && Engine.ContinuesInNext) {
            ContinueInNextVolume();
            continue;
        }
        break;
    }
    return total;
}

int32_t WriteOutputBytes(FILE* file, const uint8_t* buffer, int32_t count) {
    // Cleared first so that an old ENOSPC is not taken for a failure of this write.
    errno = 0;
    size_t written = count > 0 ? std::fwrite(buffer, 1, size_t(count), file) : 0;
    if (written < size_t(count) || std::ferror(file) || errno == ENOSPC)
        FatalExit(kFatalWrite, kExitWrite);
    return int32_t(written);
}

// VerifyOnly drops only the file write, so the checksum still runs; SkipWrite drops both.
int32_t WriteUnpackedBytes(const uint8_t* buffer, int32_t count) {
    if (!SkipWrite && !Engine.VerifyOnly) WriteEntryOutput(buffer, count);
    Engine.BytesWritten += count;
    if (!SkipWrite)
        Engine.RunningChecksum =
            ChecksumUpdate(Engine.RunningChecksum, buffer, size_t(count), Reader.ChecksumKind);
    if (Engine.ProgressFlag && Engine.Owner)
        Engine.Owner->SetProgressBar(PercentDone(Engine.BytesWritten, Reader.File.UnpSize));
    return count;
}

int PercentDone(int64_t done, int64_t total) {
    // Scaling keeps done * 100 small; 64-bit counts keep entries of 2 GiB and
    // more right too.
    if (done > 10000) {
        done /= 100;
        total /= 100;
    }
    // Guards the division, also when scaling has reduced a total below 100 to zero.
    if (total == 0) return 0;
    if (total < done) return 100;
    return int(done * 100 / total);
}
