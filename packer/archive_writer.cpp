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

#include "packer/checksums.h"
#include "packer/encode15.h"
#include "packer/format_constants.h"
#include "packer/volume_names.h"

namespace packer {

namespace {

constexpr size_t kReadPiece = 1 << 20;

// Raised inside the writer and turned into the error message at the top.
struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

// Where the packed bytes of an entry come from: memory, or a stretch of a
// source file (stored entries, copied without holding them in memory).
struct DataSource {
    std::shared_ptr<const std::vector<uint8_t>> memory;
    std::string path;
    uint64_t size = 0;
};

// Reads a whole entry's bytes in pieces; throws on any read failure or when
// the file no longer has the size it had when it was collected.
class EntryReader {
public:
    explicit EntryReader(const SourceEntry& e) : entry_(e) {
        if (!e.content) {
            file_ = std::fopen(e.path.c_str(), "rb");
            if (!file_) throw WriteError(SystemError("cannot open", e.path));
        }
    }
    ~EntryReader() {
        if (file_) std::fclose(file_);
    }
    // Next piece; empty at the end.
    const uint8_t* Next(size_t* n) {
        if (entry_.content) {
            *n = std::min<uint64_t>(kReadPiece, entry_.content->size() - at_);
            const uint8_t* p = entry_.content->data() + at_;
            at_ += *n;
            return p;
        }
        buf_.resize(kReadPiece);
        uint64_t want = std::min<uint64_t>(kReadPiece, entry_.size - at_);
        size_t got = want ? std::fread(buf_.data(), 1, want, file_) : 0;
        if (got != want) {
            if (std::ferror(file_)) throw WriteError(SystemError("cannot read", entry_.path));
            throw WriteError("cannot read " + entry_.path + ": the file became shorter while it was read");
        }
        at_ += got;
        *n = got;
        return buf_.data();
    }

private:
    const SourceEntry& entry_;
    FILE* file_ = nullptr;
    std::vector<uint8_t> buf_;
    uint64_t at_ = 0;
};

std::shared_ptr<std::vector<uint8_t>> ReadWhole(const SourceEntry& e) {
    if (e.content) return std::make_shared<std::vector<uint8_t>>(*e.content);
    auto v = std::make_shared<std::vector<uint8_t>>();
    v->reserve(e.size);
    EntryReader r(e);
    size_t n;
    while (const uint8_t* p = r.Next(&n)) {
        if (n == 0) break;
        v->insert(v->end(), p, p + n);
    }
    return v;
}

// One entry as it goes into the archive.
struct PackedEntry {
    const SourceEntry* source = nullptr;
    bool stored = true;
    bool solid = false; // continues the previous entry's stream
    uint32_t checksum = 0;
    DataSource data;
    bool ready = false; // packed data known
};

// The files this run writes: the archive, its volumes and their temporary
// files, by device and inode, so that another path to them is recognised. An
// input that is one of them is left out: it would be an earlier archive packed
// into the new one, or a file read while it is being written.
class OwnFiles {
public:
    void Add(const std::string& path) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0) ids_.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)});
    }
    bool Holds(const SourceEntry& e) const { return e.inode != 0 && ids_.count({e.device, e.inode}) != 0; }

private:
    std::set<std::pair<uint64_t, uint64_t>> ids_;
};

// The archive and the volumes of an earlier run with the same name, as far as
// they go on without a gap; volumes made by this run are added as they open.
void AddExistingOwnFiles(const std::string& archivePath, const ArchiveOptions& o, OwnFiles* own) {
    own->Add(archivePath);
    own->Add(archivePath + ".partial");
    if (o.volumeSize == 0) return;
    std::string name = NextVolumeName(archivePath, o.numberedVolumes);
    for (int i = 0; i < 100000 && !name.empty(); ++i) {
        const std::string temp = name + ".partial";
        if (access(name.c_str(), F_OK) != 0 && access(temp.c_str(), F_OK) != 0) return;
        own->Add(name);
        own->Add(temp);
        name = NextVolumeName(name, o.numberedVolumes);
    }
}

// ---------------------------------------------------------------------------
// Volumes

class VolumeWriter {
public:
    VolumeWriter(const std::string& firstName, const ArchiveOptions& o, std::vector<uint8_t> stub,
                 uint16_t archiveFlags, OwnFiles* own)
        : options_(o), stub_(std::move(stub)), archiveFlags_(archiveFlags), name_(firstName), own_(own) {
        OpenVolume();
    }

    ~VolumeWriter() {
        if (file_) std::fclose(file_);
        if (!committed_)
            for (const std::string& t : temps_) std::remove(t.c_str());
    }

    void Add(const PackedEntry& entry) {
        // Parts may stay pending after the caller lets go of the entry.
        auto e = std::make_shared<const PackedEntry>(entry);
        Part part{e, 0, e->data.size, false, false};
        const uint64_t limit = options_.volumeSize;
        for (;;) {
            const uint64_t header = HeaderSize(*e);
            if (limit == 0 || used_ + header + part.size <= limit) {
                Place(part);
                return;
            }
            if (part.size >= 2 && used_ + header + 1 <= limit) {
                // Split here: at least one byte stays and one goes on.
                uint64_t here = std::min(limit - used_ - header, part.size - 1);
                Part first{e, part.offset, here, part.continued, true};
                Place(first);
                part.offset += here;
                part.size -= here;
                part.continued = true;
                NextVolume({});
                continue;
            }
            // This entry cannot end the volume: end it inside the last part
            // that has data, by moving that part's last byte on.
            EndInsidePending();
        }
    }

    // Writes what is pending, closes the last volume and gives every volume
    // its final name.
    void Commit(std::vector<std::string>* written) {
        for (const Part& p : pending_) WritePart(p);
        pending_.clear();
        CloseVolume();
        for (size_t i = 0; i < temps_.size(); ++i) {
            if (std::rename(temps_[i].c_str(), finals_[i].c_str()) != 0) {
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
        std::shared_ptr<const PackedEntry> entry;
        uint64_t offset; // into the entry's packed data
        uint64_t size;
        bool continued;  // from the previous volume
        bool goesOn;     // into the next volume
    };

    uint64_t HeaderSize(const PackedEntry& e) const {
        return (options_.oldLayout ? kOldFileHeaderSize : kFileHeaderSize) + e.source->name.size();
    }

    void Place(const Part& p) {
        // Only the last part with data, and what follows it, may still move.
        if (p.size > 0) {
            for (const Part& q : pending_) WritePart(q);
            pending_.clear();
        }
        if (p.goesOn) {
            for (const Part& q : pending_) WritePart(q);
            pending_.clear();
            WritePart(p);
        } else {
            pending_.push_back(p);
        }
        used_ += HeaderSize(*p.entry) + p.size;
    }

    void EndInsidePending() {
        size_t i = pending_.size();
        while (i > 0 && pending_[i - 1].size == 0) --i;
        if (i == 0 || pending_[i - 1].size < 2)
            throw WriteError("the volume size " + std::to_string(options_.volumeSize) +
                             " is too small for these entries");
        Part last = pending_[i - 1];
        std::vector<Part> carried(pending_.begin() + i, pending_.end());
        pending_.resize(i - 1);
        Part stay = last;
        stay.size -= 1;
        stay.goesOn = true;
        for (const Part& q : pending_) WritePart(q);
        pending_.clear();
        WritePart(stay);
        Part moved = last;
        moved.offset += stay.size;
        moved.size = 1;
        moved.continued = true;
        carried.insert(carried.begin(), moved);
        NextVolume(carried);
    }

    void NextVolume(const std::vector<Part>& carried) {
        CloseVolume();
        name_ = NextVolumeName(name_, options_.numberedVolumes);
        if (name_.empty()) throw WriteError("no name for the next volume");
        OpenVolume();
        const uint64_t limit = options_.volumeSize;
        for (const Part& p : carried) {
            if (used_ + HeaderSize(*p.entry) + p.size > limit)
                throw WriteError("the volume size " + std::to_string(limit) + " is too small for these entries");
            Place(p);
        }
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
        if (temps_.size() == 1 && !stub_.empty()) Write(stub_.data(), stub_.size());
        std::vector<uint8_t> h;
        if (options_.oldLayout) {
            h.assign(kOldArchiveHeaderSize, 0);
            std::memcpy(h.data(), kOldSignature, 4);
            Put16(h, 4, kOldArchiveHeaderSize);
            h[6] = uint8_t(archiveFlags_ & 0x3F);
        } else {
            h.assign(kSignatureSize + kArchiveHeaderSize, 0);
            std::memcpy(h.data(), kNewSignature, kSignatureSize);
            h[kSignatureSize + 2] = kBlockArchive;
            Put16(h, kSignatureSize + 3, archiveFlags_);
            Put16(h, kSignatureSize + 5, kArchiveHeaderSize);
            uint32_t crc = Crc32(0, h.data() + kSignatureSize + 2, kArchiveHeaderSize - 2);
            Put16(h, kSignatureSize, crc & 0xFFFF);
        }
        Write(h.data(), h.size());
        used_ = (temps_.size() == 1 ? stub_.size() : 0) + h.size();
    }

    void CloseVolume() {
        if (!file_) return;
        bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
        int err = errno;
        ok = (std::fclose(file_) == 0) && ok;
        file_ = nullptr;
        if (!ok) {
            errno = err ? err : errno;
            throw WriteError(SystemError("cannot write", tempName_));
        }
    }

    void Write(const uint8_t* p, size_t n) {
        if (n == 0) return;
        if (std::fwrite(p, 1, n, file_) != n) throw WriteError(SystemError("cannot write", tempName_));
    }

    void WritePart(const Part& p) {
        const PackedEntry& e = *p.entry;
        const SourceEntry& s = *e.source;
        if (p.size > kMaxEntrySize)
            throw WriteError(s.name + " packs to 4 GiB or more in one piece; split the archive into volumes");
        uint16_t flags = (p.continued ? kEntryFromPrevious : 0) | (p.goesOn ? kEntryToNext : 0);
        const uint8_t method = e.stored ? kMethodStored : uint8_t(kMethodFirstLevel + options_.level - 1);
        std::vector<uint8_t> h;
        if (options_.oldLayout) {
            h.assign(kOldFileHeaderSize + s.name.size(), 0);
            Put32(h, 0, uint32_t(p.size));
            Put32(h, 4, uint32_t(s.size));
            Put16(h, 8, e.checksum & 0xFFFF);
            Put16(h, 10, uint32_t(h.size()));
            Put32(h, 12, s.dosTime);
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
            Put16(h, 3, flags);
            Put16(h, 5, uint32_t(h.size()));
            Put32(h, 7, uint32_t(p.size));
            Put32(h, 11, uint32_t(s.size));
            h[15] = kHostSystem;
            Put32(h, 16, e.checksum);
            Put32(h, 20, s.dosTime);
            h[24] = options_.method == Method::kMethod15 ? kUnpackVersion15 : kUnpackVersion20;
            h[25] = method;
            Put16(h, 26, uint32_t(s.name.size()));
            Put32(h, 28, s.attributes);
            std::memcpy(h.data() + kFileHeaderSize, s.name.data(), s.name.size());
            Put16(h, 0, Crc32(0, h.data() + 2, h.size() - 2) & 0xFFFF);
        }
        Write(h.data(), h.size());
        WriteData(e.data, p.offset, p.size);
    }

    void WriteData(const DataSource& d, uint64_t offset, uint64_t size) {
        if (size == 0) return;
        if (d.memory) {
            Write(d.memory->data() + offset, size);
            return;
        }
        FILE* in = std::fopen(d.path.c_str(), "rb");
        if (!in) throw WriteError(SystemError("cannot open", d.path));
        std::vector<uint8_t> buf(kReadPiece);
        bool ok = fseeko(in, off_t(offset), SEEK_SET) == 0;
        while (ok && size > 0) {
            size_t want = size_t(std::min<uint64_t>(size, buf.size()));
            size_t got = std::fread(buf.data(), 1, want, in);
            if (got != want) ok = false;
            else {
                try {
                    Write(buf.data(), got);
                } catch (...) {
                    std::fclose(in);
                    throw;
                }
                size -= got;
            }
        }
        std::fclose(in);
        if (!ok) throw WriteError("cannot read " + d.path + ": read failed or the file became shorter");
    }

    const ArchiveOptions& options_;
    std::vector<uint8_t> stub_;
    uint16_t archiveFlags_;
    std::string name_;
    std::string tempName_;
    FILE* file_ = nullptr;
    uint64_t used_ = 0; // bytes of the current volume, pending parts included
    std::vector<Part> pending_;
    std::vector<std::string> temps_, finals_;
    bool committed_ = false;
    OwnFiles* own_;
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
        if (bytes[c] != 0x52) continue;
        if (at(c, kOldSignature, 4, end) &&
            at(kOldSfxMarkerOffset, kOldSfxMarker, 4, end)) {
            *oldFormat = true;
            return long(c);
        }
        if (at(c, kNewSignature, kSignatureSize, end) && c + 9 < end && bytes[c + 9] == kBlockArchive) {
            *oldFormat = false;
            return long(c);
        }
    }
    return -1;
}

void CheckStub(const std::vector<uint8_t>& stub, const ArchiveOptions& o) {
    const size_t limit = o.oldLayout ? kMaxOldSfxStub : kMaxNewSfxStub;
    if (stub.size() > limit)
        throw WriteError("the stub is " + std::to_string(stub.size()) + " bytes; the reader finds the archive only behind a stub of at most " +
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
        probe.insert(probe.end(), {0, 0, kBlockArchive, 0, 0, kArchiveHeaderSize, 0, 0, 0, 0, 0, 0, 0});
    }
    bool oldFormat = false;
    long found = LocateLikeReader(probe, &oldFormat);
    if (found == long(stub.size()) && oldFormat == o.oldLayout) return;
    if (found >= 0 && found < long(stub.size()))
        throw WriteError("the stub holds an archive signature at offset " + std::to_string(found) +
                         " that the reader would take for the archive");
    throw WriteError("the reader would not find the archive behind this stub (a stub of 1 to 6 bytes hides it)");
}

// The entry as the user knows it: its source path, or its stored name.
std::string Shown(const SourceEntry& e) { return e.path.empty() ? e.name : e.path; }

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
            return std::string("holds the control character ") + code + ", which Windows names cannot hold";
        }
        if (std::strchr("<>:\"|?*", c))
            return std::string("holds the character ") + c + ", which Windows names cannot hold";
    }
    if (!component.empty() && component.back() == '.') return "ends in a dot, which Windows drops";
    if (!component.empty() && component.back() == ' ') return "ends in a space, which Windows drops";
    return "";
}

// Every component of the stored name, folders included, must be a name that
// the installer can create: one that is not stops the whole install.
void CheckWindowsName(const SourceEntry& e) {
    size_t start = 0;
    for (;;) {
        size_t end = e.name.find_first_of("\\/", start);
        const std::string component = e.name.substr(start, end == std::string::npos ? end : end - start);
        std::string problem = WindowsNameProblem(component);
        if (!problem.empty()) {
            const bool last = end == std::string::npos;
            // The file's own name as the user typed it; a folder above it by
            // its stored bytes.
            std::string shown = component;
            if (last && !e.path.empty()) shown = e.path.substr(e.path.rfind('/') + 1);
            throw WriteError("cannot add " + Shown(e) + ": the " + (last && !e.directory ? "name" : "folder name") +
                             " \"" + shown + "\" " + problem);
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
            throw WriteError(Shown(e) + " is 4 GiB or larger; the format holds entries below 4 GiB");
    }
}

void CheckOptions(const std::string& archivePath, const ArchiveOptions& o) {
    if (o.level < kMinLevel || o.level > kMaxLevel) throw WriteError("the level must be 1 to 5");
    if (o.oldLayout && o.method == Method::kMethod20)
        throw WriteError("the old layout holds method 1.5 or stored entries only");
    if (o.oldLayout && o.numberedVolumes) throw WriteError("the old layout has no numbered volumes");
    if (o.solid && o.method == Method::kStore)
        throw WriteError("a solid archive compresses every entry; it cannot use --method store");
    if (o.numberedVolumes && o.volumeSize == 0) throw WriteError("--numbered-volumes needs --volume-size");
    if (o.numberedVolumes && !CanNumberVolumes(archivePath))
        throw WriteError("--numbered-volumes needs an archive name with a digit before its last '.', such as data1.pkg");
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
            encoder20_ = std::make_unique<Encoder20>(eo);
        }
    }

    void Run() {
        for (const SourceEntry& e : entries_) {
            if (own_.Holds(e)) {
                if (options_.warning) options_.warning("skipping " + e.path + ": it is the archive being written");
                total_ -= e.size;
                continue;
            }
            queue_.emplace_back();
            PackedEntry& p = queue_.back();
            p.source = &e;
            if (e.directory) {
                p.ready = true;
            } else if (options_.method == Method::kStore) {
                Store(p);
            } else if (options_.method == Method::kMethod20) {
                Encode20(p);
            } else {
                Encode15(p);
            }
            Drain();
        }
        if (encoder20_) {
            encoder20_->Finish();
            Collect20();
        }
        Drain();
        if (!queue_.empty()) throw WriteError("internal error: entries left without data");
    }

private:
    void Progress(uint64_t n) {
        done_ += n;
        if (options_.progress) options_.progress(done_, total_);
    }

    // Passes entries to the volume writer in archive order, as their data
    // becomes known.
    void Drain() {
        while (!queue_.empty() && queue_.front().ready) {
            out_.Add(queue_.front());
            queue_.pop_front();
        }
    }

    uint32_t Checksum(uint32_t value, const uint8_t* p, size_t n) const {
        if (options_.oldLayout) return Checksum16(uint16_t(value), p, n);
        return Crc32(value, p, n);
    }

    void SetStored(PackedEntry& p) {
        p.stored = true;
        p.data = DataSource();
        if (p.source->content) p.data.memory = p.source->content;
        else p.data.path = p.source->path;
        p.data.size = p.source->size;
        p.ready = true;
    }

    void Store(PackedEntry& p) {
        EntryReader r(*p.source);
        size_t n;
        uint32_t sum = 0;
        while (const uint8_t* d = r.Next(&n)) {
            if (n == 0) break;
            sum = Checksum(sum, d, n);
            Progress(n);
        }
        p.checksum = sum;
        SetStored(p);
    }

    void Encode20(PackedEntry& p) {
        const bool solid = options_.solid && compressedCount_ > 0;
        ++compressedCount_;
        p.stored = false;
        p.solid = solid;
        encoder20_->BeginEntry(p.source->size, solid);
        EntryReader r(*p.source);
        size_t n;
        uint32_t sum = 0;
        while (const uint8_t* d = r.Next(&n)) {
            if (n == 0) break;
            sum = Checksum(sum, d, n);
            encoder20_->Write(d, n);
            Progress(n);
        }
        encoder20_->EndEntry();
        p.checksum = sum;
        waiting20_.push_back(&p);
        if (!options_.solid) encoder20_->Finish();
        Collect20();
    }

    void Collect20() {
        std::vector<uint8_t> packed;
        while (encoder20_->PopFinished(&packed)) {
            PackedEntry* p = waiting20_.front();
            waiting20_.pop_front();
            if (!options_.solid && packed.size() >= p->source->size) {
                // Incompressible: stored is smaller and decodes faster.
                SetStored(*p);
                continue;
            }
            p->data.memory = std::make_shared<std::vector<uint8_t>>(std::move(packed));
            p->data.size = p->data.memory->size();
            p->ready = true;
            packed = std::vector<uint8_t>();
        }
    }

    void Encode15(PackedEntry& p) {
        const bool solid = options_.solid && compressedCount_ > 0;
        ++compressedCount_;
        auto data = ReadWhole(*p.source);
        p.checksum = Checksum(0, data->data(), data->size());
        std::vector<uint8_t> packed;
        try {
            packed = EncodeMethod15(state15_, data->data(), data->size(), options_.level, solid);
        } catch (const std::exception& ex) {
            throw WriteError(std::string("method 1.5: ") + ex.what());
        }
        Progress(data->size());
        if (!options_.solid && packed.size() >= data->size()) {
            SetStored(p);
            return;
        }
        p.stored = false;
        p.solid = solid;
        p.data.memory = std::make_shared<std::vector<uint8_t>>(std::move(packed));
        p.data.size = p.data.memory->size();
        p.ready = true;
    }

    const std::vector<SourceEntry>& entries_;
    const ArchiveOptions& options_;
    VolumeWriter& out_;
    const OwnFiles& own_;
    std::deque<PackedEntry> queue_; // stable addresses: only ends change
    std::deque<PackedEntry*> waiting20_;
    std::unique_ptr<Encoder20> encoder20_;
    Encode15State state15_;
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
using FolderTrail = std::vector<std::pair<dev_t, ino_t>>;

bool CollectInto(const std::string& path, const std::string& name, std::vector<SourceEntry>* out,
                 std::string* error, FolderTrail* trail) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = SystemError("cannot read", path);
        return false;
    }
    SourceEntry e;
    e.name = name;
    e.path = path;
    e.dosTime = DosTime(int64_t(st.st_mtime));
    e.device = uint64_t(st.st_dev);
    e.inode = uint64_t(st.st_ino);
    if (S_ISDIR(st.st_mode)) {
        for (const auto& f : *trail) {
            if (f.first == st.st_dev && f.second == st.st_ino) {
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
        trail->push_back({st.st_dev, st.st_ino});
        for (const std::string& n : names)
            if (!CollectInto(path + "/" + n, name.empty() ? n : name + "\\" + n, out, error, trail)) return false;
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
    if (access(path.c_str(), R_OK) != 0) {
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
    time_t t = time_t(unixTime);
    struct tm tm;
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) return (1u << 5 | 1u) << 16; // 1980-01-01 00:00
    if (tm.tm_year - 80 > 127) return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    uint32_t date = uint32_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    uint32_t time = uint32_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return date << 16 | time;
}

bool CollectEntries(const std::string& path, std::vector<SourceEntry>* entries, std::string* error) {
    // The stored name starts with the last component of the path; a folder
    // given as DIR/. adds what it holds, at the top of the archive.
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    FolderTrail trail;
    if (name == ".") {
        std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
        return CollectInto(folder, "", entries, error, &trail);
    }
    if (name.empty() || name == ".." || name == "/") {
        *error = "cannot add " + path + ": name the files or folders to add (DIR/. adds what DIR holds)";
        return false;
    }
    return CollectInto(p, name, entries, error, &trail);
}

bool WriteArchive(const std::string& archivePath, const std::vector<SourceEntry>& entries,
                  const ArchiveOptions& options, std::string* error, std::vector<std::string>* written) {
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
            const uint64_t start = stub.size() + (options.oldLayout ? kOldArchiveHeaderSize : kSignatureSize + kArchiveHeaderSize);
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
