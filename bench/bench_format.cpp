// Decadal ring-width lines written and read back under their formats:
// integer fields per second (the engine rewrites its series files in this
// layout on every iteration).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "console/arrays.h"
#include "console/format.h"
#include "console/text.h"
#include "console/units.h"

namespace {

// Times the writing and reading of fixed-column records through console::Format. The formats are
// parsed once at start-up, so the loops measure only their use. CountingSink and Lines stand in
// for files at the two ends, which leaves the formatting itself as the main cost;
// DecadalWriteToFile sends the same records through a real file for comparison. The rates count
// number fields, not records.
const console::Format kWrite = console::Format::parse("(a8,i4,10i6,t75,a)");
// Covers the first 8 + 4 + 10 * 6 = 72 columns of the written layout; the tag from column 75 on is
// not read.
const console::Format kRead = console::Format::parse("(a8,i4,10i6)");
const console::Format kFixed = console::Format::parse("(i5,i7,6f8.3)");

// Keeps the last record only, like a file buffer that is flushed.
class CountingSink : public console::LineSink {
public:
    void put_record(std::string_view text, bool) override {
        // The extra one counts the line end, so an 80-character record adds 81. Only lengths are
        // kept and no text is copied, which keeps the sink's own cost small.
        bytes_ += text.size() + 1;
        last_ = text.size();
    }
    std::size_t bytes_ = 0;
    std::size_t last_ = 0;
};

// Serves the caller's lines in a circle, so a read loop of any length never meets the end of
// input. It holds a reference and hands out views into the strings: the vector must be non-empty,
// outlive the source and stay unchanged while it is read.
class Lines : public console::LineSource {
public:
    explicit Lines(const std::vector<std::string>& l) : l_(l) {}
    console::ReadStatus next_record(std::string_view& line) override {
        if (i_ == l_.size()) i_ = 0;
        line = l_[i_++];
        return console::ReadStatus::ok;
    }

private:
    const std::vector<std::string>& l_;
    std::size_t i_ = 0;
};

void DecadalWrite(benchmark::State& state) {
    CountingSink sink;
    const console::Text id(8, "CA533A");
    const console::Text tag(6, "STDRAW");
    console::Vec<int> v(10);
    // Gives 137, 237 and so on up to 1037, the same values that DecadalWriteScalarItems passes one
    // by one.
    for (int i = 1; i <= 10; ++i) v(i) = 100 * i + 37;
    int year = 1000;
    for (auto _ : state) {
        (void)console::write(sink, kWrite, {id, year, v.span(), tag});
        year += 10;
        // Keeps the year at four digits, the width of its i4 field: after 2000 comes 2010, which
        // is set back to 1000.
        if (year > 2000) year = 1000;
    }
    benchmark::DoNotOptimize(sink.bytes_);
    // Eleven integers per record: the year and ten widths. A million records in 0.5 s show as 22
    // million fields per second.
    state.counters["int_fields_per_s"] = benchmark::Counter(11.0 * static_cast<double>(state.iterations()),
                                                            benchmark::Counter::kIsRate);
}
BENCHMARK(DecadalWrite);

// Writes the same records as DecadalWrite, but with the ten widths as separate items instead of
// one span, so the difference between the two rates is the cost of handling more items.
void DecadalWriteScalarItems(benchmark::State& state) {
    CountingSink sink;
    const console::Text id(8, "CA533A");
    const console::Text tag(6, "STDRAW");
    int year = 1000;
    for (auto _ : state) {
        (void)console::write(sink, kWrite, {id, year, 137, 237, 337, 437, 537, 637, 737, 837, 937, 1037, tag});
        year += 10;
        if (year > 2000) year = 1000;
    }
    benchmark::DoNotOptimize(sink.bytes_);
    state.counters["int_fields_per_s"] = benchmark::Counter(11.0 * static_cast<double>(state.iterations()),
                                                            benchmark::Counter::kIsRate);
}
BENCHMARK(DecadalWriteScalarItems);

void DecadalRead(benchmark::State& state) {
    std::vector<std::string> lines;
    // The years run from 1000 to 1990, all of four digits, so the text built by hand keeps the
    // columns that kRead expects.
    for (int k = 0; k < 100; ++k)
        lines.push_back("CA533A  " + std::to_string(1000 + 10 * k) +
                        "   137   237   337   437   537   637   737   837   937  1037  STDRAW");
    Lines src(lines);
    console::Text id(8);
    int year = 0;
    console::Vec<int> v(10);
    for (auto _ : state) {
        if (console::read(src, kRead, {id, year, v.span()}) != console::ReadStatus::ok) state.SkipWithError("read");
        benchmark::DoNotOptimize(v(10));
    }
    state.counters["int_fields_per_s"] = benchmark::Counter(11.0 * static_cast<double>(state.iterations()),
                                                            benchmark::Counter::kIsRate);
}
BENCHMARK(DecadalRead);

// The same lines through a file unit (buffered, renamed into place on close).
void DecadalWriteToFile(benchmark::State& state) {
    // The process number keeps two runs at the same time from writing to one file.
    const std::string name = "/tmp/brisk-bench-" + std::to_string(::getpid()) + ".txt";
    console::File f;
    if (!f.open_unknown(name)) {
        state.SkipWithError("cannot open");
        return;
    }
    const console::Text id(8, "CA533A");
    const console::Text tag(6, "STDRAW");
    console::Vec<int> v(10);
    for (int i = 1; i <= 10; ++i) v(i) = 100 * i + 37;
    int year = 1000;
    int lines = 0;
    for (auto _ : state) {
        (void)console::write(f, kWrite, {id, year, v.span(), tag});
        year += 10;
        if (year > 2000) year = 1000;
        // At 81 bytes a record the file reaches about 8.1 MB before writing starts again at its
        // beginning. The rewind is timed too, but spread over 100000 records.
        if (++lines == 100000) {  // keep the file small
            f.rewind();
            lines = 0;
        }
    }
    f.close(false);
    state.counters["int_fields_per_s"] = benchmark::Counter(11.0 * static_cast<double>(state.iterations()),
                                                            benchmark::Counter::kIsRate);
}
BENCHMARK(DecadalWriteToFile);

void FixedPointWrite(benchmark::State& state) {
    CountingSink sink;
    console::Vec<float> x(6);
    // Values from 0.123456 to about 0.740736 have more decimals than f8.3 shows, so each field has
    // to be rounded.
    for (int i = 1; i <= 6; ++i) x(i) = 0.123456f * static_cast<float>(i);
    int year = 1000;
    for (auto _ : state) {
        (void)console::write(sink, kFixed, {year, 42, x.span()});
        ++year;
    }
    benchmark::DoNotOptimize(sink.bytes_);
    // Only the six reals are counted, though the year and the 42 are formatted in the same timed
    // call.
    state.counters["real_fields_per_s"] = benchmark::Counter(6.0 * static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}
BENCHMARK(FixedPointWrite);

}  // namespace
