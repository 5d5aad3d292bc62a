// Encoder speed and size per level, and decoding throughput of method 2.0,
// its multimedia mode and method 1.5, side by side with zlib and libdeflate
// on the same inputs; and what an entry costs beyond its bytes (10,000 small
// entries, a package of one byte).
//
// Inputs: the files text.bin, binary.bin and audio.wav in the folder named by
// PACKER_BENCH_DIR (scripts/bench.sh makes them from this machine's files);
// without it, generated stand-ins of a few MiB.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "installer/decode/decode.h"
#include "installer/format/method_tables.h"
#include "packer/archive_writer.h"
#include "packer/encode_method15.h"
#include "packer/encode_method20.h"
#include "tests/packer/corpus.h"
#include "tests/support/memory_packed_io.h"

#ifdef HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// The name ends up in the benchmark labels and also selects the extra audio cases. The data must
// stay in place while benchmarks run, because their closures hold pointers to it.
struct Input {
    std::string name;
    Bytes data;
};

// Each input falls back on its own: if only audio.wav is missing from the folder, text and binary
// still come from their files. The order of the result matters, since main takes the first element
// as the text.
std::vector<Input> LoadInputs() {
    std::vector<Input> inputs;
    const char* dir = std::getenv("PACKER_BENCH_DIR");
    const char* names[3][2] = {
        {"text", "text.bin"}, {"binary", "binary.bin"}, {"audio", "audio.wav"}};
    for (auto& n : names) {
        Input in{n[0], {}};
        if (dir) {
            // A file that cannot be opened reads as no bytes, so the empty check below handles
            // missing and empty files alike.
            std::ifstream f(std::string(dir) + "/" + n[1], std::ios::binary);
            in.data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
        if (in.data.empty()) {
            if (in.name == "text")
                in.data = corpus::Text(4 << 20, 1);
            else if (in.name == "binary")
                in.data = corpus::Mixed(4 << 20, 2);
            else
                in.data = corpus::Pcm(1 << 20, 2, 2, 3);
        }
        inputs.push_back(std::move(in));
    }
    return inputs;
}

// One window shared by all decodes. It is allocated on first use, which is a round-trip check in
// RegisterAll, so no timed loop pays for it.
std::vector<uint8_t>& Window() {
    static std::vector<uint8_t> w(kWindowSize);
    return w;
}

// Decodes one entry through the installer's decoder into `out`.
void Decode(bool method20, const Bytes& packed, Bytes& out) {
    // The decoder takes its input, output and size from globals, so they are set afresh before
    // each decode. `out` must already have the entry's exact unpacked size, because that size is
    // both the limit of the output buffer and the count of bytes to produce. Passing false decodes
    // the entry on its own, without solid history.
    memory_io::Clear();
    memory_io::SetInput(packed.data(), packed.size());
    memory_io::SetOutputBuffer(out.data(), out.size());
    RemainingUnpackedSize = int64_t(out.size());
    if (method20)
        DecodeMethod20(Window().data(), false);
    else
        DecodeMethod15(Window().data(), false);
}

// Ends the whole process with status 1 on failure, so no figures are reported for a codec that
// gives wrong bytes. The writer benchmarks use it for their errors as well.
void Check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "packer_bench: %s does not round-trip\n", what.c_str());
        std::exit(1);
    }
}

// Besides registering, this encodes the inputs for the decoding benchmarks and checks them right
// away. That work happens before the command line is parsed, so a filter does not skip it, and
// none of it is timed.
void RegisterAll(const std::vector<Input>& inputs) {
    for (const Input& in : inputs) {
        // The closures run long after this function has returned. They copy this pointer, not the
        // bytes, which works because main keeps the inputs in a static vector that no longer
        // changes.
        const Bytes* data = &in.data;
        const double size = double(in.data.size());

        // Method 2.0 with the given options: speed, and the packed size as a
        // share of the input.
        auto encode20 = [&](const std::string& name, packer::Encode20Options o) {
            // The inner closure copies the options, so the caller may reuse or drop its own. The
            // registered benchmark is returned to let the caller still adjust it, as the level
            // loop does with the iteration count.
            return benchmark::RegisterBenchmark(
                       (name + "/" + in.name).c_str(),
                       [=](benchmark::State& st) {
                           size_t packed = 0;
                           for (auto _ : st)
                               packed =
                                   packer::EncodeMethod20(data->data(), data->size(), o).size();
                           st.SetBytesProcessed(int64_t(st.iterations() * data->size()));
                           // Packed size over input size, so smaller is better: 1 MiB packed from
                           // 4 MiB shows as 0.25.
                           st.counters["ratio"] = double(packed) / size;
                           st.counters["packed"] = double(packed);
                       })
                ->Unit(benchmark::kMillisecond);
        };
        for (int level = 1; level <= 5; ++level) {
            packer::Encode20Options o;
            o.level = level;
            o.multimedia = packer::MultimediaChoice::kAuto;
            auto b = encode20("encode20/L" + std::to_string(level), o);
            // Levels 4 and 5 are run exactly once instead of as often as the library would need to
            // fill its minimum time, so their figures rest on a single measurement.
            if (level >= 4) b->Iterations(1);
        }
        if (in.name == "audio") {
            // The level is left at its default, which the label gives as L3; only the multimedia
            // choice differs from the run of the loop above.
            packer::Encode20Options o;
            o.multimedia = packer::MultimediaChoice::kOff;
            encode20("encode20/L3-multimedia-off", o);
        }
        for (int zlevel : {6, 9}) {
            benchmark::RegisterBenchmark(
                ("zlib-deflate/" + std::to_string(zlevel) + "/" + in.name).c_str(),
                [=](benchmark::State& st) {
                    Bytes out(compressBound(uLong(data->size())));
                    uLongf n = 0;
                    for (auto _ : st) {
                        // compress2 reads the buffer's capacity from n and writes the packed size
                        // back into it, so n is reset before every call. After the loop it holds
                        // the last packed size for the counters.
                        n = uLongf(out.size());
                        compress2(out.data(), &n, data->data(), uLong(data->size()), zlevel);
                    }
                    st.SetBytesProcessed(int64_t(st.iterations() * data->size()));
                    st.counters["ratio"] = double(n) / size;
                    st.counters["packed"] = double(n);
                })
                ->Unit(benchmark::kMillisecond);
        }

        // Decoding, in unpacked bytes per second.
        auto packed20 =
            std::make_shared<Bytes>(packer::EncodeMethod20(data->data(), data->size(), {}));
        {
            // The packed bytes must decode back to the input before their decoding is timed. They
            // sit behind a shared pointer that the closure copies, which keeps them alive after
            // this function returns.
            Bytes check(data->size());
            Decode(true, *packed20, check);
            Check(check == *data, "method 2.0 on " + in.name);
        }
        // Audio gets a label of its own here because "decode20/audio" is taken below by the same
        // input packed with multimedia mode off.
        const char* kind20 = in.name == "audio" ? "decode20-multimedia/" : "decode20/";
        benchmark::RegisterBenchmark((kind20 + in.name).c_str(), [=](benchmark::State& st) {
            // Allocated once per run, ahead of the loop, so that only decoding is timed.
            Bytes out(data->size());
            for (auto _ : st) Decode(true, *packed20, out);
            st.SetBytesProcessed(int64_t(st.iterations() * data->size()));
        })->Unit(benchmark::kMillisecond);
        if (in.name == "audio") {
            packer::Encode20Options off;
            off.multimedia = packer::MultimediaChoice::kOff;
            auto plain =
                std::make_shared<Bytes>(packer::EncodeMethod20(data->data(), data->size(), off));
            benchmark::RegisterBenchmark(("decode20/" + in.name).c_str(), [=](benchmark::State&
                                                                                  st) {
                Bytes out(data->size());
                for (auto _ : st) Decode(true, *plain, out);
                st.SetBytesProcessed(int64_t(st.iterations() * data->size()));
            })->Unit(benchmark::kMillisecond);
        }
        try {
            // A new encoder state for each input, so nothing carries over from the one before.
            Encode15State state;
            auto packed15 = std::make_shared<Bytes>(
                EncodeMethod15(state, data->data(), data->size(), 3, false));
            Bytes check(data->size());
            Decode(false, *packed15, check);
            // A mismatch exits the process instead of throwing, so the catch below cannot hide it;
            // only an exception, such as one from the encoder, skips the method 1.5 benchmark.
            Check(check == *data, "method 1.5 on " + in.name);
            benchmark::RegisterBenchmark(("decode15/" + in.name).c_str(), [=](benchmark::State&
                                                                                  st) {
                Bytes out(data->size());
                for (auto _ : st) Decode(false, *packed15, out);
                st.SetBytesProcessed(int64_t(st.iterations() * data->size()));
            })->Unit(benchmark::kMillisecond);
        } catch (const std::exception&) {
            // No method 1.5 encoder in this build.
        }

        // One level 9 stream is made for both zlib's inflate and libdeflate, so the two decode
        // identical bytes.
        auto deflated = std::make_shared<Bytes>(compressBound(uLong(data->size())));
        uLongf dn = uLongf(deflated->size());
        compress2(deflated->data(), &dn, data->data(), uLong(data->size()), 9);
        // Cuts the buffer from the worst-case bound to the length actually written, since the
        // decoders below take its size as the length of the stream.
        deflated->resize(dn);
        benchmark::RegisterBenchmark(("zlib-inflate/" + in.name).c_str(), [=](benchmark::State&
                                                                                  st) {
            Bytes out(data->size());
            for (auto _ : st) {
                // Capacity on the way in, unpacked size on the way out, hence set again for each
                // call.
                uLongf n = uLongf(out.size());
                uncompress(out.data(), &n, deflated->data(), uLong(deflated->size()));
            }
            st.SetBytesProcessed(int64_t(st.iterations() * data->size()));
        })->Unit(benchmark::kMillisecond);
#ifdef HAVE_LIBDEFLATE
        benchmark::RegisterBenchmark(("libdeflate/" + in.name).c_str(), [=](benchmark::State& st) {
            Bytes out(data->size());
            // One decompressor serves all iterations of a run; allocating and freeing it stay
            // outside the timed loop.
            libdeflate_decompressor* d = libdeflate_alloc_decompressor();
            for (auto _ : st) {
                size_t n = 0;
                libdeflate_zlib_decompress(d, deflated->data(), deflated->size(), out.data(),
                                           out.size(), &n);
            }
            libdeflate_free_decompressor(d);
            st.SetBytesProcessed(int64_t(st.iterations() * data->size()));
        })->Unit(benchmark::kMillisecond);
#endif
    }
}

// What an entry costs beyond its bytes: many small entries, each its own
// stream, through the encoder alone and through the whole writer (headers,
// checksums, the volume file), and the fixed cost of a package of one byte.
// "per-entry" is the time per entry; subtract the encode20 time of the same
// bytes in one entry for the overhead alone.
void RegisterPerEntry(const Bytes& text) {
    constexpr int kEntries = 10000;
    constexpr size_t kEntrySize = 512;
    auto slices = std::make_shared<std::vector<Bytes>>();
    for (int i = 0; i < kEntries; ++i) {
        // Spreads the slices over the text by stepping 102,947 bytes and wrapping around. With
        // 4,194,304 bytes of text the modulus is 4,193,792, so slice 1 starts at 102,947 and slice
        // 41 at 4,220,827 - 4,193,792 = 27,035. The modulus keeps every slice inside the text,
        // provided the text is longer than kEntrySize.
        const size_t at = (size_t(i) * 7919 * 13) % (text.size() - kEntrySize);
        slices->emplace_back(text.begin() + at, text.begin() + at + kEntrySize);
    }
    benchmark::RegisterBenchmark("encode20/L3/10000x512-entries", [=](benchmark::State& st) {
        packer::Encode20Options o;
        // The total of all entries, 10,000 * 512 = 5,120,000 bytes, not the size of one.
        o.sizeHint = kEntries * kEntrySize;
        Bytes packed;
        for (auto _ : st) {
            // Built anew in each iteration, so its setup is timed too, but spread over 10,000
            // entries.
            packer::Encoder20 encoder(o);
            for (const Bytes& e : *slices) {
                encoder.BeginEntry(e.size(), false);
                encoder.Write(e.data(), e.size());
                encoder.EndEntry();
                // Finishing after each entry and then popping until nothing is left collects the
                // packed bytes entry by entry, with `packed` reused throughout.
                encoder.Finish();
                while (encoder.PopFinished(&packed)) benchmark::DoNotOptimize(packed.data());
            }
        }
        // The flags multiply the count by the iterations, divide by the elapsed time and invert
        // the result, which leaves seconds per entry. An iteration of 50 ms gives 200,000 entries
        // per second, shown as 5 microseconds.
        st.counters["per-entry"] =
            benchmark::Counter(double(kEntries), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
    })->Unit(benchmark::kMillisecond);

    const std::string archive =
        (std::filesystem::temp_directory_path() / "packer_bench.pkg").string();
    auto entries = std::make_shared<std::vector<packer::SourceEntry>>();
    for (int i = 0; i < kEntries; ++i) {
        packer::SourceEntry e;
        e.name = "d";
        // Puts 500 entries in each folder, d0 to d19; entry 1234 becomes "d2\f1234.txt".
        e.name += std::to_string(i / 500);
        e.name += "\\f";
        e.name += std::to_string(i);
        e.name += ".txt";
        // Content and size describe the same 512 bytes and have to agree.
        e.content = std::make_shared<const Bytes>((*slices)[i]);
        e.size = kEntrySize;
        entries->push_back(std::move(e));
    }
    benchmark::RegisterBenchmark("writer/L3/10000x512-entries", [=](benchmark::State& st) {
        packer::ArchiveOptions o;
        std::string error;
        for (auto _ : st)
            Check(packer::WriteArchive(archive, *entries, o, &error), "writer: " + error);
        st.counters["per-entry"] =
            benchmark::Counter(double(kEntries), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
    })->Unit(benchmark::kMillisecond);

    for (int level : {3, 5}) {
        benchmark::RegisterBenchmark(("writer/L" + std::to_string(level) + "/one-byte").c_str(),
                                     [=](benchmark::State& st) {
                                         // The entry is built before the loop. Each iteration
                                         // copies it into a new list, but the content is a shared
                                         // pointer, so its byte is not copied again.
                                         packer::SourceEntry e;
                                         e.name = "a.txt";
                                         e.content = std::make_shared<const Bytes>(Bytes{'x'});
                                         e.size = 1;
                                         packer::ArchiveOptions o;
                                         o.level = level;
                                         std::string error;
                                         for (auto _ : st)
                                             Check(packer::WriteArchive(archive, {e}, o, &error),
                                                   "writer: " + error);
                                     })
            ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Static, and filled completely before anything is registered, because the benchmarks point
    // into its elements.
    static std::vector<Input> inputs = LoadInputs();
    RegisterAll(inputs);
    RegisterPerEntry(inputs[0].data);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
