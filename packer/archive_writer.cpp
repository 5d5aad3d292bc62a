#include "packer/archive_writer.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <set>
#include <stdexcept>

#include "installer/format/checksum.h"
#include "installer/format/layout.h"
#include "installer/format/little_endian.h"
#include "installer/format/method_tables.h"
#include "installer/format/volume_name.h"
#include "packer/encode_method15.h"
#include "packer/file_system.h"

namespace packer {

namespace {

constexpr size_t kReadPiece = 1 << 20;
// Bytes of a volume held back before they are written to it.
constexpr size_t kWriteBehind = 1 << 20;

// Host system code written into every new-layout file header.
constexpr uint8_t kHostSystem = 2;

// Raised inside the writer and turned into the error message at the top.
struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// The entry as the user knows it: its source path, or its stored name.
std::string Shown(const SourceEntry& e) { return e.path.empty() ? e.name : e.path; }

// Reads one entry's source bytes in pieces, from memory or from its file.
// The file must keep, from the first byte read to the last, the size it had
// when it was collected and stay unwritten: a file that grows, shrinks or is
// written to meanwhile gives no bytes of any one moment, so the run fails.
//
// A file that fits one piece and whose stamp was collected is read at once
// and asked for its state only after the read: as it was collected means as
// it was throughout the read. Otherwise (it changed since, which need not be
// wrong) it is read again the careful way, asked before and after.
class EntryReader {
public:
    // `pass`: 1 for the first read of this entry, 2 for a second one.
    EntryReader(const SourceEntry& e, const ArchiveOptions& o, int pass)
        : entry_(e), options_(o), pass_(pass) {
        if (e.content) return;
        file_ = std::fopen(e.path.c_str(), "rb");
        if (!file_) throw WriteError(SystemError("cannot open", e.path));
        // Pieces are read whole into buf_; a stream buffer would only add a
        // copy and, for its size, one more system call per file.
        std::setvbuf(file_, nullptr, _IONBF, 0);
        quick_ = e.stamp != 0 && e.size > 0 && e.size <= kReadPiece;
        if (!quick_) TakeStateBefore();
    }
    ~EntryReader() {
        if (file_) std::fclose(file_);
    }
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;

    // Next piece; a piece of 0 bytes at the end.
    const uint8_t* Next(size_t* n) {
        if (entry_.content) {
            *n = std::min<uint64_t>(kReadPiece, entry_.content->size() - at_);
            const uint8_t* p = entry_.content->data() + at_;
            at_ += *n;
            return p;
        }
        if (options_.onRead) options_.onRead(entry_, pass_, at_);
        uint64_t want = std::min<uint64_t>(kReadPiece, entry_.size - at_);
        if (want == 0) {
            if (!quick_) CheckUnchanged();
            *n = 0;
            return buf_.data();
        }
        // Sized to the piece: a small file costs no clearing of a whole
        // kReadPiece.
        if (buf_.size() < want) buf_.resize(want);
        if (quick_ && !ReadQuickly(want)) {
            // Changed since it was collected: from the start, the careful way.
            quick_ = false;
            std::clearerr(file_);
            if (fseeko(file_, 0, SEEK_SET) != 0)
                throw WriteError(SystemError("cannot read", entry_.path));
            TakeStateBefore();
        }
        if (!quick_) Read(want);
        at_ += want;
        *n = want;
        return buf_.data();
    }

private:
    WriteError Changed(const std::string& why) const {
        return WriteError("cannot pack " + entry_.path + ": the file changed while it was read (" +
                          why + ")");
    }

    // The whole file in one read, then its state: true when it is the state
    // it was collected in.
    bool ReadQuickly(uint64_t want) {
        const size_t got = std::fread(buf_.data(), 1, want, file_);
        if (std::ferror(file_)) throw WriteError(SystemError("cannot read", entry_.path));
        FileState now;
        return got == want && OpenFileState(file_, &now) && now.size == entry_.size &&
               now.stamp == entry_.stamp;
    }

    void Read(uint64_t want) {
        size_t got = std::fread(buf_.data(), 1, want, file_);
        if (got != want) {
            if (std::ferror(file_)) throw WriteError(SystemError("cannot read", entry_.path));
            throw Changed("it became shorter");
        }
    }

    // The state before the first byte is read, which must still have the
    // size the file was collected with.
    void TakeStateBefore() {
        if (!OpenFileState(file_, &before_)) {
            // No destructor runs for a constructor that throws.
            const int err = errno;
            std::fclose(file_);
            file_ = nullptr;
            errno = err;
            throw WriteError(SystemError("cannot read", entry_.path));
        }
        if (before_.size != entry_.size) {
            std::fclose(file_);
            file_ = nullptr;
            throw Changed("its size is not what it was when it was collected");
        }
    }

    // All the bytes of the size it had are read. What the file is now tells
    // whether it stayed so: a file that grew, shrank or was written to has a
    // new size or a new stamp, so no read past its end is needed.
    void CheckUnchanged() {
        FileState now;
        if (!OpenFileState(file_, &now)) throw WriteError(SystemError("cannot read", entry_.path));
        if (now.size > before_.size) throw Changed("it grew");
        if (now.size != before_.size) throw Changed("its size changed");
        if (now.stamp != before_.stamp) throw Changed("it was written to");
    }

    const SourceEntry& entry_;
    const ArchiveOptions& options_;
    int pass_;
    FILE* file_ = nullptr;
    bool quick_ = false; // read at once, checked against the collected state
    FileState before_;   // as it was before the first byte was read
    std::vector<uint8_t> buf_;
    uint64_t at_ = 0;
};

// What the headers of an entry's parts say about the entry as a whole.
struct EntryHead {
    const SourceEntry* source = nullptr;
    bool stored = true;
    bool solid = false; // continues the previous entry's stream
    uint32_t checksum = 0;
};

// The files this run writes: the archive, its volumes and their temporary
// files, by device and inode, so that another path to them is recognised. An
// input that is one of them is left out: it would be an earlier archive packed
// into the new one, or a file read while it is being written.
class OwnFiles {
public:
    void Add(const std::string& path) {
        FileId id;
        if (IdentifyFile(path, &id)) ids_.insert(id);
    }
    // Whether `e` is one of them. Its path must still lead there: the inode
    // of a source deleted since it was collected may have gone to a new file.
    bool Holds(const SourceEntry& e) const {
        const FileId collected{e.device, e.inode};
        if (e.inode == 0 || ids_.count(collected) == 0) return false;
        FileId now;
        return IdentifyFile(e.path, &now) && now == collected;
    }

private:
    std::set<FileId> ids_;
};

// The archive and the volumes of an earlier run with the same name, as far as
// they go on without a gap; volumes made by this run are added as they open.
void AddExistingOwnFiles(const std::string& archivePath, const ArchiveOptions& o, OwnFiles* own) {
    own->Add(archivePath);
    own->Add(archivePath + ".partial");
    if (o.volumeSize == 0) return;
    std::string name = archivePath;
    bool more = NextVolumeName(name, o.numberedVolumes);
    for (int i = 0; i < 100000 && more; ++i) {
        const std::string temp = name + ".partial";
        if (access(name.c_str(), F_OK) != 0 && access(temp.c_str(), F_OK) != 0) return;
        own->Add(name);
        own->Add(temp);
        more = NextVolumeName(name, o.numberedVolumes);
    }
}

// ---------------------------------------------------------------------------
// Volumes
//
// Entries go in one after the other, their packed bytes as they come, and are
// written at once; a header is written with what is known and rewritten with
// its part's size and the entry's checksum once they are known. Volume
// boundaries always fall inside an entry's data: an entry that fits whole
// ends the volume only if nothing has to follow it there, so the last part
// with data (and the empty entries behind it) may still give its last byte
// to the next volume when the next entry cannot start in this one.

class VolumeWriter {
public:
    VolumeWriter(const std::string& firstName, const ArchiveOptions& o, std::vector<uint8_t> stub,
                 uint16_t archiveFlags, OwnFiles* own)
        : options_(o), stub_(std::move(stub)), archiveFlags_(archiveFlags), name_(firstName),
          own_(own) {
        OpenVolume();
    }

    ~VolumeWriter() {
        if (file_) std::fclose(file_);
        if (!committed_)
            for (const std::string& t : temps_) std::remove(t.c_str());
    }

    VolumeWriter(const VolumeWriter&) = delete;
    VolumeWriter& operator=(const VolumeWriter&) = delete;

    // Starts the next entry. Nothing of it is placed before its first byte,
    // or its end, is known: an empty entry fits where a byte would not.
    void BeginEntry(const EntryHead& head) {
        head_ = head;
        placed_ = false;
        entryParts_.clear();
    }

    // The next packed bytes of the current entry.
    void Data(const uint8_t* p, size_t n) {
        while (n > 0) {
            if (!placed_)
                PlaceFirstPart();
            else if (options_.volumeSize != 0 && part_.size == room_)
                NextPart();
            size_t k = n;
            if (options_.volumeSize != 0) k = size_t(std::min<uint64_t>(n, room_ - part_.size));
            if (part_.size + k > kMaxEntrySize)
                throw WriteError(
                    Shown(*head_.source) +
                    " packs to 4 GiB or more in one piece; split the archive into volumes");
            Write(p, k);
            part_.size += k;
            part_.lastByte = p[k - 1];
            used_ += k;
            p += k;
            n -= k;
        }
    }

    // The current entry is complete; its checksum goes into every part.
    void EndEntry(uint32_t checksum) {
        head_.checksum = checksum;
        if (!placed_) {
            PlaceEmpty();
            return;
        }
        entryParts_.push_back(part_);
        for (Part& q : entryParts_) {
            q.head.checksum = checksum;
            Rewrite(q);
        }
        part_.head.checksum = checksum;
        pending_.push_back(part_);
        placed_ = false;
    }

    // Takes back what was written of the current entry, as if it had not
    // begun; it begins again with BeginEntry.
    void Abandon() {
        if (placed_) {
            if (mark_.volume + 1 < temps_.size()) {
                CloseVolume();
                for (size_t v = mark_.volume + 1; v < temps_.size(); ++v)
                    std::remove(temps_[v].c_str());
                temps_.resize(mark_.volume + 1);
                finals_.resize(mark_.volume + 1);
                name_ = finals_.back();
                tempName_ = temps_.back();
                file_ = std::fopen(tempName_.c_str(), "r+b");
                if (!file_) throw WriteError(SystemError("cannot open", tempName_));
                // The whole volume is in the file; the cut below goes there.
                behindAt_ = UINT64_MAX;
            }
            Truncate(mark_.used);
            pending_ = mark_.pending;
        }
        placed_ = false;
        entryParts_.clear();
    }

    // Closes the last volume and gives every volume its final name.
    void Commit(std::vector<std::string>* written) {
        CloseVolume();
        for (size_t i = 0; i < temps_.size(); ++i) {
            if (!RenameOverFile(temps_[i], finals_[i])) {
                std::string message = SystemError("cannot rename " + temps_[i] + " to", finals_[i]);
                // Leave nothing of this archive behind.
                for (size_t j = 0; j < i; ++j) std::remove(finals_[j].c_str());
                throw WriteError(message);
            }
        }
        committed_ = true;
        if (written) *written = finals_;
    }

private:
    struct Part {
        EntryHead head;
        uint64_t size = 0;
        bool continued = false; // from the previous volume
        bool goesOn = false;    // into the next volume
        size_t volume = 0;
        uint64_t headerAt = 0; // offset of the header in its volume
        uint8_t lastByte = 0;
    };

    // Where the current entry's first part starts, and what was pending
    // there before it.
    struct Mark {
        size_t volume = 0;
        uint64_t used = 0;
        std::vector<Part> pending;
    };

    uint64_t HeaderSize() const { return HeaderSize(*head_.source); }
    uint64_t HeaderSize(const SourceEntry& s) const {
        return (options_.oldLayout ? kOldFileHeaderSize : kFileHeaderSize) + s.name.size();
    }
    size_t Volume() const { return temps_.size() - 1; }
    // Data bytes a part of the current entry could hold behind its header
    // in this volume; negative when not even the header fits.
    int64_t Room() const {
        return int64_t(options_.volumeSize) - int64_t(used_) - int64_t(HeaderSize());
    }

    void PlaceFirstPart() {
        while (options_.volumeSize != 0 && Room() < 1) EndInsidePending();
        mark_ = Mark{Volume(), used_, pending_};
        // A part with data behind them fixes the pending parts where they are.
        pending_.clear();
        StartPart(false);
        placed_ = true;
    }

    void PlaceEmpty() {
        while (options_.volumeSize != 0 && Room() < 0) EndInsidePending();
        Part z;
        z.head = head_;
        Place(z);
    }

    // The current part is full and more data comes: it goes on in the next
    // volume.
    void NextPart() {
        part_.goesOn = true;
        entryParts_.push_back(part_);
        NextVolume();
        if (Room() < 1) throw TooSmall();
        StartPart(true);
    }

    void StartPart(bool continued) {
        part_ = Part();
        part_.head = head_;
        part_.continued = continued;
        part_.volume = Volume();
        part_.headerAt = used_;
        room_ = options_.volumeSize != 0 ? uint64_t(Room()) : 0;
        WriteHeader(part_);
        used_ += HeaderSize();
    }

    // Writes a complete part (header and data) at the end of this volume,
    // where it stays pending.
    void Place(Part p) {
        const uint64_t size = HeaderSize(*p.head.source) + p.size;
        if (options_.volumeSize != 0 && used_ + size > options_.volumeSize) throw TooSmall();
        p.volume = Volume();
        p.headerAt = used_;
        WriteHeader(p);
        if (p.size > 0) {
            // Only a moved last byte is placed this way.
            pending_.clear();
            Write(&p.lastByte, 1);
        }
        used_ += size;
        pending_.push_back(p);
    }

    // The next entry cannot start in this volume: end the volume inside the
    // last pending part with data by moving its last byte, and the empty
    // entries behind it, on to the next volume.
    void EndInsidePending() {
        size_t i = pending_.size();
        while (i > 0 && pending_[i - 1].size == 0) --i;
        if (i == 0 || pending_[i - 1].size < 2) throw TooSmall();
        Part stay = pending_[i - 1];
        std::vector<Part> carried(pending_.begin() + i, pending_.end());
        pending_.clear();
        stay.size -= 1;
        stay.goesOn = true;
        Rewrite(stay);
        Truncate(stay.headerAt + HeaderSize(*stay.head.source) + stay.size);
        Part moved = stay;
        moved.size = 1;
        moved.continued = true;
        moved.goesOn = false;
        NextVolume();
        Place(moved);
        for (const Part& z : carried) Place(z);
    }

    WriteError TooSmall() const {
        return WriteError("the volume size " + std::to_string(options_.volumeSize) +
                          " is too small for these entries");
    }

    void NextVolume() {
        CloseVolume();
        if (!NextVolumeName(name_, options_.numberedVolumes))
            throw WriteError("no name for the next volume");
        OpenVolume();
    }

    void OpenVolume() {
        std::string temp = name_ + ".partial";
        file_ = std::fopen(temp.c_str(), "wb");
        if (!file_) throw WriteError(SystemError("cannot create", temp));
        temps_.push_back(temp);
        finals_.push_back(name_);
        tempName_ = temp;
        own_->Add(temp);
        own_->Add(name_);
        used_ = 0;
        behind_.clear();
        behindAt_ = 0;
        pending_.clear();
        if (temps_.size() == 1 && !stub_.empty()) Write(stub_.data(), stub_.size());
        std::vector<uint8_t> h;
        if (options_.oldLayout) {
            h.assign(kOldArchiveHeaderSize, 0);
            std::memcpy(h.data(), kOldSignature, 4);
            PutLe16(h.data() + 4, kOldArchiveHeaderSize);
            h[6] = uint8_t(archiveFlags_ & 0x3F);
        } else {
            h.assign(kSignatureSize + kArchiveHeaderSize, 0);
            std::memcpy(h.data(), kNewSignature, kSignatureSize);
            h[kSignatureSize + 2] = kBlockArchive;
            PutLe16(h.data() + kSignatureSize + 3, archiveFlags_);
            PutLe16(h.data() + kSignatureSize + 5, kArchiveHeaderSize);
            uint32_t crc = Crc32(0, h.data() + kSignatureSize + 2, kArchiveHeaderSize - 2);
            PutLe16(h.data() + kSignatureSize, crc & 0xFFFF);
        }
        Write(h.data(), h.size());
        used_ = (temps_.size() == 1 ? stub_.size() : 0) + h.size();
    }

    void CloseVolume() {
        if (!file_) return;
        bool ok = WriteBehind() && std::fflush(file_) == 0 && !std::ferror(file_);
        int err = errno;
        ok = (std::fclose(file_) == 0) && ok;
        file_ = nullptr;
        if (!ok) {
            errno = err ? err : errno;
            throw WriteError(SystemError("cannot write", tempName_));
        }
    }

    // Bytes go to the end of the volume through behind_, which holds the
    // volume from behindAt_ on and reaches the file in large pieces. A header
    // rewritten or a cut made inside it costs no seek and no system call,
    // which is what most entries of a package of many small files need.
    void Write(const uint8_t* p, size_t n) {
        if (n == 0) return;
        behind_.insert(behind_.end(), p, p + n);
        if (behind_.size() >= kWriteBehind && !WriteBehind())
            throw WriteError(SystemError("cannot write", tempName_));
    }

    // Puts behind_ into the file, which stands at behindAt_.
    bool WriteBehind() {
        if (behind_.empty()) return true;
        if (std::fwrite(behind_.data(), 1, behind_.size(), file_) != behind_.size()) return false;
        behindAt_ += behind_.size();
        behind_.clear();
        return true;
    }

    // Overwrites `h` at `at` in this volume.
    void Patch(uint64_t at, const std::vector<uint8_t>& h) {
        if (at >= behindAt_ && at + h.size() <= behindAt_ + behind_.size()) {
            std::memcpy(behind_.data() + (at - behindAt_), h.data(), h.size());
            return;
        }
        if (!WriteBehind()) throw WriteError(SystemError("cannot write", tempName_));
        Seek(file_, at, tempName_);
        if (std::fwrite(h.data(), 1, h.size(), file_) != h.size())
            throw WriteError(SystemError("cannot write", tempName_));
        Seek(file_, behindAt_, tempName_);
    }

    void Seek(FILE* f, uint64_t at, const std::string& name) {
        if (fseeko(f, off_t(at), SEEK_SET) != 0)
            throw WriteError(SystemError("cannot write", name));
    }

    // Cuts this volume back to `size` bytes.
    void Truncate(uint64_t size) {
        used_ = size;
        if (size >= behindAt_) {
            behind_.resize(size - behindAt_);
            return;
        }
        behind_.clear();
        if (std::fflush(file_) != 0 || ftruncate(fileno(file_), off_t(size)) != 0)
            throw WriteError(SystemError("cannot write", tempName_));
        Seek(file_, size, tempName_);
        behindAt_ = size;
    }

    // Writes the header of `p` again where it stands, in whichever volume.
    void Rewrite(const Part& p) {
        const std::vector<uint8_t> h = HeaderBytes(p);
        if (p.volume == Volume()) {
            Patch(p.headerAt, h);
            return;
        }
        const std::string& name = temps_[p.volume];
        FILE* f = std::fopen(name.c_str(), "r+b");
        if (!f) throw WriteError(SystemError("cannot open", name));
        bool ok = fseeko(f, off_t(p.headerAt), SEEK_SET) == 0 &&
                  std::fwrite(h.data(), 1, h.size(), f) == h.size();
        ok = std::fclose(f) == 0 && ok;
        if (!ok) throw WriteError(SystemError("cannot write", name));
    }

    void WriteHeader(const Part& p) {
        const std::vector<uint8_t> h = HeaderBytes(p);
        Write(h.data(), h.size());
    }

    std::vector<uint8_t> HeaderBytes(const Part& p) const {
        const EntryHead& e = p.head;
        const SourceEntry& s = *e.source;
        uint16_t flags = (p.continued ? kEntryFromPrevious : 0) | (p.goesOn ? kEntryToNext : 0);
        const uint8_t method =
            e.stored ? kMethodStored : uint8_t(kMethodFirstLevel + options_.level - 1);
        std::vector<uint8_t> h;
        if (options_.oldLayout) {
            h.assign(kOldFileHeaderSize + s.name.size(), 0);
            PutLe32(h.data(), uint32_t(p.size));
            PutLe32(h.data() + 4, uint32_t(s.size));
            PutLe16(h.data() + 8, e.checksum & 0xFFFF);
            PutLe16(h.data() + 10, uint32_t(h.size()));
            PutLe32(h.data() + 12, s.dosTime);
            h[16] = uint8_t(s.attributes);
            h[17] = uint8_t(flags);
            h[18] = kOldUnpackVersionByte;
            h[19] = uint8_t(s.name.size());
            h[20] = uint8_t(method - kMethodStored);
            std::memcpy(h.data() + kOldFileHeaderSize, s.name.data(), s.name.size());
        } else {
            flags |= kEntryLongBlock;
            if (s.directory) flags |= kEntryDirectoryBits;
            if (e.solid) flags |= kEntrySolid;
            h.assign(kFileHeaderSize + s.name.size(), 0);
            h[2] = kBlockFile;
            PutLe16(h.data() + 3, flags);
            PutLe16(h.data() + 5, uint32_t(h.size()));
            PutLe32(h.data() + 7, uint32_t(p.size));
            PutLe32(h.data() + 11, uint32_t(s.size));
            h[15] = kHostSystem;
            PutLe32(h.data() + 16, e.checksum);
            PutLe32(h.data() + 20, s.dosTime);
            h[24] = options_.method == Method::kMethod15 ? kUnpackVersion15 : kUnpackVersion20;
            h[25] = method;
            PutLe16(h.data() + 26, uint32_t(s.name.size()));
            PutLe32(h.data() + 28, s.attributes);
            std::memcpy(h.data() + kFileHeaderSize, s.name.data(), s.name.size());
            PutLe16(h.data(), Crc32(0, h.data() + 2, h.size() - 2) & 0xFFFF);
        }
        return h;
    }

    const ArchiveOptions& options_;
    std::vector<uint8_t> stub_;
    uint16_t archiveFlags_;
    std::string name_;
    std::string tempName_;
    FILE* file_ = nullptr;
    uint64_t used_ = 0;           // bytes of the current volume
    std::vector<uint8_t> behind_; // the volume's last bytes, not yet in the file
    uint64_t behindAt_ = 0;       // where they start; the file holds all before
    // Parts of this volume that may still give a byte to the next one: the
    // last part with data and the empty entries behind it.
    std::vector<Part> pending_;
    std::vector<std::string> temps_, finals_;
    bool committed_ = false;
    OwnFiles* own_;

    // The entry being written.
    EntryHead head_;
    bool placed_ = false;          // its first part has begun
    Part part_;                    // the part being written
    uint64_t room_ = 0;            // data bytes that part can hold (with volumes)
    std::vector<Part> entryParts_; // its earlier parts
    Mark mark_;
};

// ---------------------------------------------------------------------------
// Checks

// Where the reader would find an archive in a file starting with `bytes`
// (the stub followed by the archive's first bytes): the offset, or -1.
long LocateLikeReader(const std::vector<uint8_t>& bytes, bool* oldFormat) {
    auto at = [&](size_t i, const uint8_t* sig, size_t n, size_t end) {
        return i + n <= end && std::memcmp(bytes.data() + i, sig, n) == 0;
    };
    if (bytes.size() < kSignatureSize) return -1;
    if (at(0, kOldSignature, 4, bytes.size())) {
        *oldFormat = true;
        return 0;
    }
    if (at(0, kNewSignature, kSignatureSize, bytes.size())) {
        *oldFormat = false;
        return 0;
    }
    const size_t end = std::min(bytes.size(), kSfxSearchStart + kSfxSearchReadSize);
    for (size_t c = kSfxSearchStart; c < end; ++c) {
        if (bytes[c] != kSignatureFirstByte) continue;
        if (at(c, kOldSignature, 4, end) && at(kOldSfxMarkerOffset, kOldSfxMarker, 4, end)) {
            *oldFormat = true;
            return long(c);
        }
        if (at(c, kNewSignature, kSignatureSize, end) &&
            c + kSignatureSize + kBlockTypeOffset < end &&
            bytes[c + kSignatureSize + kBlockTypeOffset] == kBlockArchive) {
            *oldFormat = false;
            return long(c);
        }
    }
    return -1;
}

void CheckStub(const std::vector<uint8_t>& stub, const ArchiveOptions& o) {
    const size_t limit = o.oldLayout ? kMaxOldSfxStub : kMaxNewSfxStub;
    if (stub.size() > limit)
        throw WriteError("the stub is " + std::to_string(stub.size()) +
                         " bytes; the reader finds the archive only behind a stub of at most " +
                         std::to_string(limit) + " bytes");
    if (o.oldLayout && !stub.empty() &&
        (stub.size() < kOldSfxMarkerOffset + 4 ||
         std::memcmp(stub.data() + kOldSfxMarkerOffset, kOldSfxMarker, 4) != 0))
        throw WriteError("an old-layout stub must hold the bytes 52 53 46 58 at offsets 28 to 31");
    // Run the reader's search over the stub and the archive start.
    std::vector<uint8_t> probe = stub;
    if (o.oldLayout) {
        probe.insert(probe.end(), kOldSignature, kOldSignature + 4);
        probe.insert(probe.end(), {kOldArchiveHeaderSize, 0, 0});
    } else {
        probe.insert(probe.end(), kNewSignature, kNewSignature + kSignatureSize);
        probe.insert(probe.end(),
                     {0, 0, kBlockArchive, 0, 0, kArchiveHeaderSize, 0, 0, 0, 0, 0, 0, 0});
    }
    bool oldFormat = false;
    long found = LocateLikeReader(probe, &oldFormat);
    if (found == long(stub.size()) && oldFormat == o.oldLayout) return;
    if (found >= 0 && found < long(stub.size()))
        throw WriteError("the stub holds an archive signature at offset " + std::to_string(found) +
                         " that the reader would take for the archive");
    throw WriteError(
        "the reader would not find the archive behind this stub (a stub of 1 to 6 bytes hides it)");
}

bool IsDeviceName(const std::string& component) {
    // Windows takes the part before the first dot, trailing spaces dropped,
    // for a device, whatever the extension and the case.
    std::string base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

// Why Windows cannot create a file or folder of this name; empty when it can.
std::string WindowsNameProblem(const std::string& component) {
    if (IsDeviceName(component)) return "is a device name on Windows";
    for (char c : component) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", byte);
            return std::string("holds the control character ") + code +
                   ", which Windows names cannot hold";
        }
        if (std::strchr("<>:\"|?*", c))
            return std::string("holds the character ") + c + ", which Windows names cannot hold";
    }
    if (!component.empty() && component.back() == '.') return "ends in a dot, which Windows drops";
    if (!component.empty() && component.back() == ' ')
        return "ends in a space, which Windows drops";
    return "";
}

// Every component of the stored name, folders included, must be a name that
// the installer can create: one that is not stops the whole install.
void CheckWindowsName(const SourceEntry& e) {
    size_t start = 0;
    for (;;) {
        size_t end = e.name.find_first_of("\\/", start);
        const std::string component =
            e.name.substr(start, end == std::string::npos ? end : end - start);
        std::string problem = WindowsNameProblem(component);
        if (!problem.empty()) {
            const bool last = end == std::string::npos;
            // The file's own name as the user typed it; a folder above it by
            // its stored bytes.
            std::string shown = component;
            if (last && !e.path.empty()) shown = e.path.substr(e.path.rfind('/') + 1);
            throw WriteError("cannot add " + Shown(e) + ": the " +
                             (last && !e.directory ? "name" : "folder name") + " \"" + shown +
                             "\" " + problem);
        }
        if (end == std::string::npos) return;
        start = end + 1;
    }
}

void CheckEntries(const std::vector<SourceEntry>& entries, const ArchiveOptions& o) {
    const size_t nameLimit = o.oldLayout ? kMaxOldEntryName : kMaxEntryName;
    for (const SourceEntry& e : entries) {
        if (e.name.empty()) throw WriteError("an entry has an empty name");
        CheckWindowsName(e);
        if (e.name.size() > nameLimit)
            throw WriteError("the name of " + Shown(e) + " is " + std::to_string(e.name.size()) +
                             " bytes; the format holds at most " + std::to_string(nameLimit));
        if (e.size > kMaxEntrySize)
            throw WriteError(Shown(e) +
                             " is 4 GiB or larger; the format holds entries below 4 GiB");
    }
}

void CheckOptions(const std::string& archivePath, const ArchiveOptions& o) {
    if (o.level < kMinLevel || o.level > kMaxLevel) throw WriteError("the level must be 1 to 5");
    if (o.oldLayout && o.method == Method::kMethod20)
        throw WriteError("the old layout holds method 1.5 or stored entries only");
    if (o.oldLayout && o.numberedVolumes)
        throw WriteError("the old layout has no numbered volumes");
    if (o.solid && o.method == Method::kStore)
        throw WriteError("a solid archive compresses every entry; it cannot use --method store");
    if (o.numberedVolumes && o.volumeSize == 0)
        throw WriteError("--numbered-volumes needs --volume-size");
    if (o.numberedVolumes && !CanNumberVolumes(archivePath))
        throw WriteError("--numbered-volumes needs an archive name with a digit before its last "
                         "'.', such as data1.pkg");
}

// ---------------------------------------------------------------------------
// The pipeline

class Packer {
public:
    Packer(const std::vector<SourceEntry>& entries, const ArchiveOptions& o, VolumeWriter& out,
           const OwnFiles& own)
        : entries_(entries), options_(o), out_(out), own_(own) {
        for (const SourceEntry& e : entries) total_ += e.size;
        if (o.method == Method::kMethod20) {
            Encode20Options eo;
            eo.level = o.level;
            eo.multimedia = o.multimedia;
            eo.randomSeed = o.randomSeed;
            eo.sizeHint = total_ > 0 ? total_ : 1;
            encoder20_ = std::make_unique<Encoder20>(eo);
        }
    }

    void Run() {
        for (const SourceEntry& e : entries_) {
            if (own_.Holds(e)) {
                if (options_.warning)
                    options_.warning("skipping " + e.path + ": it is the archive being written");
                total_ -= e.size;
                continue;
            }
            if (e.directory) {
                queue_.push_back(Waiting{&e, true});
                Pump();
            } else if (options_.method == Method::kStore || TooShortForMethod20(e)) {
                Store(e);
            } else if (options_.method == Method::kMethod20) {
                Encode20(e);
            } else {
                Encode15(e);
            }
        }
        if (encoder20_) encoder20_->Finish();
        Pump();
        if (!queue_.empty()) throw WriteError("internal error: entries left without data");
    }

private:
    // An entry whose turn in the archive has not come, or whose packed data
    // is still coming from the encoder.
    struct Waiting {
        const SourceEntry* source;
        bool directory = false;
        bool solid = false;
        bool inputDone = false; // all its bytes went into the encoder
        uint32_t checksum = 0;  // of those bytes, once inputDone
        bool begun = false;     // the volume writer has it
        bool dataDone = false;  // all its packed bytes came
        bool storeInstead = false;
        uint64_t packed = 0;
    };

    // A method 2.0 stream starts with a table block of 2 header bits and the
    // pre-code lengths, so it takes at least this many bytes; an entry no
    // longer is stored whatever it holds, as every entry whose packed data is
    // no smaller than itself. It is stored at once, without being packed and
    // read again (only where nothing waits for the encoder: no solid set).
    static constexpr uint64_t kShortestMethod20Stream = (2 + 4 * kPreCodeCount + 7) / 8;
    bool TooShortForMethod20(const SourceEntry& e) const {
        return options_.method == Method::kMethod20 && !options_.solid && queue_.empty() &&
               e.size <= kShortestMethod20Stream;
    }

    void Progress(uint64_t n) {
        done_ += n;
        if (options_.progress) options_.progress(done_, total_);
    }

    uint32_t Checksum(uint32_t value, const uint8_t* p, size_t n) const {
        if (options_.oldLayout) return Checksum16Update(uint16_t(value), p, n);
        return Crc32(value, p, n);
    }

    // Hands the waiting entries to the volume writer in archive order, the
    // packed bytes of each as they come.
    void Pump() {
        while (!queue_.empty()) {
            Waiting& f = queue_.front();
            if (f.directory) {
                out_.BeginEntry(EntryHead{f.source, true, false, 0});
                out_.EndEntry(0);
                queue_.pop_front();
                continue;
            }
            if (f.dataDone) {
                if (!f.inputDone)
                    throw WriteError("internal error: packed data ended before its input");
                if (f.storeInstead)
                    StoreAgain(f);
                else
                    out_.EndEntry(f.checksum);
                queue_.pop_front();
                continue;
            }
            if (!f.begun) {
                out_.BeginEntry(EntryHead{f.source, false, f.solid, 0});
                f.begun = true;
            }
            bool entryDone = false;
            if (!encoder20_->TakePacked(&piece_, &entryDone)) return;
            PackedData(f, piece_.data(), piece_.size());
            if (entryDone) f.dataDone = true;
        }
    }

    void Store(const SourceEntry& e) {
        out_.BeginEntry(EntryHead{&e, true, false, 0});
        EntryReader r(e, options_, 1);
        size_t n;
        uint32_t sum = 0;
        while (const uint8_t* d = r.Next(&n)) {
            if (n == 0) break;
            sum = Checksum(sum, d, n);
            out_.Data(d, n);
            Progress(n);
        }
        out_.EndEntry(sum);
    }

    // An entry packed first turned out incompressible: its bytes are read
    // again and stored, and they must be the bytes the first read saw.
    void StoreAgain(const Waiting& f) {
        out_.BeginEntry(EntryHead{f.source, true, false, 0});
        if (keptFor_ == f.source && kept_.size() == f.source->size) {
            // The very bytes of the first read, kept: no second read.
            out_.Data(kept_.data(), kept_.size());
            out_.EndEntry(f.checksum);
            return;
        }
        EntryReader r(*f.source, options_, 2);
        size_t n;
        uint32_t sum = 0;
        while (const uint8_t* d = r.Next(&n)) {
            if (n == 0) break;
            sum = Checksum(sum, d, n);
            out_.Data(d, n);
        }
        if (sum != f.checksum)
            throw WriteError("cannot pack " + Shown(*f.source) +
                             ": the file changed between its two reads");
        out_.EndEntry(sum);
    }

    void Encode20(const SourceEntry& e) {
        const bool solid = options_.solid && compressedCount_ > 0;
        ++compressedCount_;
        encoder20_->BeginEntry(e.size, solid);
        queue_.push_back(Waiting{&e, false, solid});
        Waiting& p = queue_.back(); // stays put: the queue only changes at its ends
        const bool keep = Keep(e);
        EntryReader r(e, options_, 1);
        size_t n;
        uint32_t sum = 0;
        while (const uint8_t* d = r.Next(&n)) {
            if (n == 0) break;
            sum = Checksum(sum, d, n);
            if (keep) kept_.insert(kept_.end(), d, d + n);
            encoder20_->Write(d, n);
            Progress(n);
            Pump();
        }
        encoder20_->EndEntry();
        p.checksum = sum;
        p.inputDone = true;
        if (!options_.solid) encoder20_->Finish();
        Pump();
    }

    void Encode15(const SourceEntry& e) {
        const bool solid = options_.solid && compressedCount_ > 0;
        ++compressedCount_;
        Waiting w{&e, false, solid};
        out_.BeginEntry(EntryHead{&e, false, solid, 0});
        EntryReader r(e, options_, 1);
        const uint8_t* piece = nullptr;
        size_t left = 0;
        const bool keep = Keep(e);
        auto read = [&](uint8_t* dst, size_t n) {
            while (n > 0) {
                if (left == 0) piece = r.Next(&left);
                if (left == 0) throw WriteError("internal error: method 1.5 read past its entry");
                const size_t k = std::min(n, left);
                std::memcpy(dst, piece, k);
                if (keep) kept_.insert(kept_.end(), piece, piece + k);
                w.checksum = Checksum(w.checksum, piece, k);
                Progress(k);
                piece += k, left -= k, dst += k, n -= k;
            }
        };
        auto write = [&](const uint8_t* bytes, size_t n) { PackedData(w, bytes, n); };
        try {
            // Made at the first method 1.5 entry: its window and hash chains
            // are of no use to the other methods.
            if (!state15_) state15_ = std::make_unique<Encode15State>();
            EncodeMethod15(*state15_, e.size, read, write, options_.level, solid);
        } catch (const WriteError&) {
            throw;
        } catch (const std::exception& ex) {
            throw WriteError(std::string("method 1.5: ") + ex.what());
        }
        // The end of the file, and the checks made there.
        if (left == 0) r.Next(&left);
        if (left != 0) throw WriteError("internal error: method 1.5 left input unread");
        PackedData(w, nullptr, 0);
        if (w.storeInstead)
            StoreAgain(w);
        else
            out_.EndEntry(w.checksum);
    }

    // Whether the bytes of `e`, about to be packed, are kept for storing it
    // should it not get smaller: a small entry outside a solid set (where
    // nothing is stored after packing) is not worth opening and reading again.
    static constexpr uint64_t kKeptForStore = 64 * 1024;
    bool Keep(const SourceEntry& e) {
        kept_.clear();
        keptFor_ = !options_.solid && e.size <= kKeptForStore ? &e : nullptr;
        return keptFor_ != nullptr;
    }

    // The next packed bytes of `f`, which is the volume writer's current
    // entry; they are dropped once it is clear that `f` will be stored.
    void PackedData(Waiting& f, const uint8_t* bytes, size_t n) {
        if (!f.storeInstead && !options_.solid && f.packed + n >= f.source->size) {
            // Incompressible: stored is no larger and decodes faster.
            f.storeInstead = true;
            out_.Abandon();
        }
        if (f.storeInstead) return;
        out_.Data(bytes, n);
        f.packed += n;
    }

    const std::vector<SourceEntry>& entries_;
    const ArchiveOptions& options_;
    VolumeWriter& out_;
    const OwnFiles& own_;
    std::deque<Waiting> queue_; // stable addresses: only its ends change
    std::unique_ptr<Encoder20> encoder20_;
    std::vector<uint8_t> piece_;
    std::unique_ptr<Encode15State> state15_;
    std::vector<uint8_t> kept_;            // the bytes of keptFor_, as first read
    const SourceEntry* keptFor_ = nullptr; // the entry being packed, if kept
    int compressedCount_ = 0;
    uint64_t done_ = 0, total_ = 0;
};

std::vector<uint8_t> ReadStub(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw WriteError(SystemError("cannot open the stub", path));
    std::vector<uint8_t> v;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        v.insert(v.end(), buf, buf + n);
        if (v.size() > kMaxOldSfxStub + 1) break; // long enough to refuse
    }
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) throw WriteError(SystemError("cannot read the stub", path));
    return v;
}

// The folders from the starting path down to the current one, by device and
// inode, so that a link back up is refused instead of followed forever.
using FolderTrail = std::vector<FileId>;

bool CollectInto(const std::string& path, const std::string& name, std::vector<SourceEntry>* out,
                 std::string* error, FolderTrail* trail) {
    struct stat st;
    FileId id;
    if (stat(path.c_str(), &st) != 0 || !IdentifyFile(path, st, &id)) {
        *error = SystemError("cannot read", path);
        return false;
    }
    SourceEntry e;
    e.name = name;
    e.path = path;
    e.dosTime = DosTime(int64_t(st.st_mtime));
    e.stamp = StampOf(st);
    e.device = id.device;
    e.inode = id.inode;
    if (S_ISDIR(st.st_mode)) {
        for (const FileId& f : *trail) {
            if (f == id) {
                *error = "cannot add " + path + ": it leads back to a folder that contains it";
                return false;
            }
        }
        e.directory = true;
        e.attributes = kAttrDirectory;
        if (!(st.st_mode & S_IWUSR)) e.attributes |= kAttrReadOnly;
        // An empty name stands for the top of the archive: no folder entry.
        if (!name.empty()) out->push_back(e);
        DIR* d = opendir(path.c_str());
        if (!d) {
            *error = SystemError("cannot read", path);
            return false;
        }
        std::vector<std::string> names;
        errno = 0;
        while (dirent* de = readdir(d)) {
            if (std::strcmp(de->d_name, ".") == 0 || std::strcmp(de->d_name, "..") == 0) continue;
            names.push_back(de->d_name);
        }
        bool bad = errno != 0;
        closedir(d);
        if (bad) {
            *error = SystemError("cannot read", path);
            return false;
        }
        std::sort(names.begin(), names.end());
        trail->push_back(id);
        for (const std::string& n : names)
            if (!CollectInto(path + "/" + n, name.empty() ? n : name + "\\" + n, out, error, trail))
                return false;
        trail->pop_back();
        return true;
    }
    if (name.empty()) {
        *error = "cannot add " + path + "/.: not a folder";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = "cannot add " + path + ": not a regular file or folder";
        return false;
    }
    if (!MayRead(path, st)) {
        *error = SystemError("cannot read", path);
        return false;
    }
    e.size = uint64_t(st.st_size);
    e.attributes = kAttrArchive;
    if (!(st.st_mode & S_IWUSR)) e.attributes |= kAttrReadOnly;
    out->push_back(e);
    return true;
}

} // namespace

uint32_t DosTime(int64_t unixTime) {
    struct tm tm;
    if (!LocalTime(unixTime, &tm) || tm.tm_year < 80)
        return (1u << 5 | 1u) << 16; // 1980-01-01 00:00
    if (tm.tm_year - 80 > 127)
        return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    uint32_t date = uint32_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    uint32_t time = uint32_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return date << 16 | time;
}

bool CollectEntries(const std::string& path, std::vector<SourceEntry>* entries,
                    std::string* error) {
    // The stored name starts with the last component of the path; a folder
    // given as DIR/. adds what it holds, at the top of the archive.
    std::string p = WithForwardSlashes(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    FolderTrail trail;
    if (name == ".") {
        std::string folder =
            slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
        return CollectInto(folder, "", entries, error, &trail);
    }
    if (name.empty() || name == ".." || name == "/") {
        *error =
            "cannot add " + path + ": name the files or folders to add (DIR/. adds what DIR holds)";
        return false;
    }
    return CollectInto(p, name, entries, error, &trail);
}

bool WriteArchive(const std::string& archivePath, const std::vector<SourceEntry>& entries,
                  const ArchiveOptions& options, std::string* error,
                  std::vector<std::string>* written) {
    try {
        CheckOptions(archivePath, options);
        CheckEntries(entries, options);
        std::vector<uint8_t> stub;
        if (!options.sfxStub.empty()) {
            stub = ReadStub(options.sfxStub);
            CheckStub(stub, options);
        }
        uint16_t flags = 0;
        if (options.solid) flags |= kArchiveSolid;
        if (options.volumeSize > 0) flags |= kArchiveVolume;
        if (options.numberedVolumes) flags |= kArchiveNumberedVolumes;
        if (options.volumeSize > 0) {
            const uint64_t start =
                stub.size() +
                (options.oldLayout ? kOldArchiveHeaderSize : kSignatureSize + kArchiveHeaderSize);
            if (options.volumeSize <= start)
                throw WriteError("the volume size " + std::to_string(options.volumeSize) +
                                 " leaves no room behind the archive header");
        }
        OwnFiles own;
        AddExistingOwnFiles(archivePath, options, &own);
        VolumeWriter out(archivePath, options, std::move(stub), flags, &own);
        Packer packer(entries, options, out, own);
        packer.Run();
        out.Commit(written);
        return true;
    } catch (const WriteError& e) {
        *error = e.what();
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
    } catch (const std::exception& e) {
        *error = e.what();
    }
    return false;
}

} // namespace packer
