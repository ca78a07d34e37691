// The input ring: which bytes reach it, when each half is filled, where the
// end mark lands, and copies of spans that cross the end of the ring.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/fatal.h"
#include "common/io.h"
#include "driver/driver.h"
#include "scan/scan.h"
#include "scan/scripted_reads.h"
#include "solve/report_format.h"

namespace kalo {
namespace {

// The scanner under test and the arena of its words.
scanner sc;
arena words;

// Input of `n` bytes that holds no CR, 26 or 255, so the ring gets it as is.
std::string plain_bytes(std::size_t n) {
    std::string s(n, ' ');
    for (std::size_t i = 0; i < n; i++) {
        s[i] = static_cast<char>('A' + i % 26);
    }
    return s;
}

struct walked {
    std::string bytes;  // every byte the front passed, in order
    int mark = -1;      // the position of the end mark that stopped it
};

// Moves one position over the whole input as the scanner does: half 0 is
// filled first, then each half as the front enters it.
walked walk(const std::string& input) {
    static std::string keep;
    keep = input;
    input_from_memory(sc, keep.data(), keep.size());
    fill_half(sc, 0);
    walked w;
    int pos = 0;
    while (sc.input_ring[pos] != end_mark) {
        w.bytes += static_cast<char>(sc.input_ring[pos]);
        pos = ring_advance(sc, pos);
    }
    w.mark = pos;
    return w;
}

TEST(Ring, MarkLandsBehindTheLastByte) {
    struct row {
        std::size_t size;
        int mark;
    };
    const row rows[] = {
        {0, 0},        {1, 1},        {1023, 1023}, {1024, 1024}, {1025, 1025},
        {2047, 2047},  {2048, 0},     {2049, 1},    {3072, 1024}, {4096, 0},
        {5000, 904},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.size << " bytes");
        std::string input = plain_bytes(r.size);
        walked w = walk(input);
        EXPECT_TRUE(w.bytes == input);
        EXPECT_EQ(w.mark, r.mark);
    }
}

TEST(Ring, FillAtExactlyHalfSizeWritesNoMark) {
    std::string input = plain_bytes(1024);
    input_from_memory(sc, input.data(), input.size());
    sc.input_ring[1024] = 'x';
    EXPECT_EQ(fill_half(sc, 0), 1024);
    EXPECT_EQ(sc.input_ring[1024], 'x');  // half 1 is not touched
    EXPECT_EQ(sc.input_ring[1023], input[1023]);
    // The next half receives nothing and marks its first byte.
    EXPECT_EQ(ring_advance(sc, 1023), 1024);
    EXPECT_EQ(sc.input_ring[1024], end_mark);
}

TEST(Ring, EachHalfFilledOnlyWhenTheFrontEntersIt) {
    std::string input = plain_bytes(2048) + std::string(1024, '#') + "tail";
    input_from_memory(sc, input.data(), input.size());
    fill_half(sc, 0);
    sc.input_ring[1024] = 'x';
    int pos = 0;
    for (int i = 0; i < 1023; i++) {
        pos = ring_advance(sc, pos);
    }
    EXPECT_EQ(pos, 1023);
    EXPECT_EQ(sc.input_ring[1024], 'x');
    pos = ring_advance(sc, pos);
    EXPECT_EQ(sc.input_ring[1024], static_cast<uint8_t>(input[1024]));
    // Working in half 1 leaves half 0 holding the bytes consumed before.
    for (int i = 0; i < 1023; i++) {
        pos = ring_advance(sc, pos);
    }
    EXPECT_EQ(pos, 2047);
    EXPECT_EQ(sc.input_ring[0], static_cast<uint8_t>(input[0]));
    EXPECT_EQ(ring_advance(sc, pos), 0);
    EXPECT_EQ(sc.input_ring[0], '#');
    EXPECT_EQ(sc.input_ring[1024], static_cast<uint8_t>(input[1024]));
}

TEST(Ring, TextStream) {
    struct row {
        const char* name;
        std::string input;
        std::string delivered;
    };
    const row rows[] = {
        {"crlf line ends", "A=B\r\nC=D\r\n", "A=B\nC=D\n"},
        {"lone carriage returns", "\rA\r=\rB\r", "A=B"},
        {"only carriage returns", "\r\r\r", ""},
        {"byte 26 ends the input", std::string("A=B\n\x1a" "C=D\n", 9), "A=B\n"},
        {"byte 26 first", std::string("\x1a" "A", 2), ""},
        {"carriage return then 26", std::string("A\r\x1a\r", 4), "A"},
        {"byte 255 is delivered", std::string("A=B\xff" "C", 5), "A=B"},
        {"bytes 128 to 254 and NUL", std::string("\x80\xfe\0\x7f", 4), std::string("\x80\xfe\0\x7f", 4)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(walk(r.input).bytes, r.delivered);
    }
}

TEST(Ring, CarriageReturnsNeverShortenAFill) {
    // 1024 bytes that reach the ring, with 700 carriage returns among them.
    std::string input;
    std::string delivered = plain_bytes(1500);
    for (std::size_t i = 0; i < delivered.size(); i++) {
        input += delivered[i];
        if (i < 700) {
            input += '\r';
        }
    }
    input_from_memory(sc, input.data(), input.size());
    EXPECT_EQ(fill_half(sc, 0), 1024);
    EXPECT_EQ(std::memcmp(sc.input_ring, delivered.data(), 1024), 0);
    EXPECT_EQ(fill_half(sc, 1024), 476);
    EXPECT_EQ(sc.input_ring[1024 + 476], end_mark);
    EXPECT_EQ(walk(input).bytes, delivered);
}

TEST(Ring, NothingIsReadAfterTheEnd) {
    std::string input = std::string("AB\x1a", 3) + plain_bytes(3000);
    input_from_memory(sc, input.data(), input.size());
    EXPECT_EQ(fill_half(sc, 0), 2);
    EXPECT_EQ(sc.input_ring[2], end_mark);
    EXPECT_EQ(fill_half(sc, 1024), 0);
    EXPECT_EQ(sc.input_ring[1024], end_mark);
}

// A temporary file holding `bytes`, open for reading at its start.
int temp_file(const std::string& bytes) {
    char path[] = "/tmp/kalo-ring-XXXXXX";
    int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    ::unlink(path);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

TEST(Ring, FileReadInBlocksOfAHalf) {
    std::string input = plain_bytes(5000);
    int fd = temp_file(input);
    testing::scripted_reads counting;
    input_from_fd(sc, fd);
    fill_half(sc, 0);
    EXPECT_EQ(testing::reads().calls, 1);
    std::string seen;
    int pos = 0;
    while (sc.input_ring[pos] != end_mark) {
        seen += static_cast<char>(sc.input_ring[pos]);
        pos = ring_advance(sc, pos);
    }
    EXPECT_TRUE(seen == input);
    // Four full blocks, then 904 bytes and the empty read that ends the file.
    EXPECT_EQ(testing::reads().calls, 6);
    ::close(fd);
}

TEST(Ring, LargeFileReadOnlyAsFarAsTheFront) {
    int fd = temp_file(plain_bytes(1 << 20));
    testing::scripted_reads counting;
    input_from_fd(sc, fd);
    fill_half(sc, 0);
    int pos = 0;
    for (int i = 0; i < 2047; i++) {
        pos = ring_advance(sc, pos);
    }
    EXPECT_EQ(testing::reads().calls, 2);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 2048);
    ::close(fd);
}

// A read that fails ends the run; the bytes before it are not taken for
// the whole puzzle.
TEST(Ring, ReadErrorEndsTheRun) {
    char dir[] = "/tmp/kalo-ring-dir-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    int fd = ::open(dir, O_RDONLY);
    ASSERT_GE(fd, 0);
    run_io io;
    io_start(io, nullptr, nullptr);
    sc.io = &io;  // a read that may wait flushes the echo first
    input_from_fd(sc, fd);  // reading a directory fails with EISDIR
    try {
        fill_half(sc, 0);
        ADD_FAILURE() << "a failed read passed for the end of the input";
    } catch (const fatal_error& e) {
        EXPECT_STREQ(e.message, "File error: cannot read input file.");
        EXPECT_EQ(e.status, 1);
    }
    sc.io = nullptr;
    ::close(fd);
    ::rmdir(dir);
}

// A whole run on a file of 5 KB whose second read of a half fails: the
// first kilobyte alone is a puzzle with solutions of its own (the last
// condition rules them out), so a failure taken for the end of the file
// would print them with status 0.  The run ends with the file error after
// the echo of that kilobyte.  An interrupted read is tried again, and the
// run is as with no failure.
TEST(Ring, FailedReadOfAWholeRun) {
    std::string puzzle = "A+B=9\n";
    puzzle += std::string(5000 - puzzle.size(), '\n');
    puzzle += "A>9\n";
    char path[] = "/tmp/kalo-ring-run-XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, puzzle.data(), puzzle.size()), static_cast<ssize_t>(puzzle.size()));
    ::close(fd);
    auto run_file = [&](const testing::read_script& script, std::string& out, std::string& err) {
        testing::scripted_reads scripted(script);
        run_options options;
        options.watch_terminal = false;
        return run(run_source{path, nullptr}, run_streams{&out, &err}, options);
    };
    const std::string head = "KALO 0.91\nParsing...\n";

    std::string out;
    std::string err;
    EXPECT_EQ(run_file(testing::read_script{}, out, err), 0);
    EXPECT_EQ(out, closing_none);
    EXPECT_EQ(err, head + puzzle + "Thinking...\n");
    EXPECT_EQ(testing::reads().calls, 6);

    std::string failed_out;
    std::string failed_err;
    testing::read_script failing;
    failing.fail_call = 2;
    EXPECT_EQ(run_file(failing, failed_out, failed_err), 1);
    EXPECT_EQ(failed_out, "");
    EXPECT_EQ(failed_err, head + puzzle.substr(0, half_size) + "\nFile error: cannot read input file.\n");

    std::string again_out;
    std::string again_err;
    testing::read_script interrupted;
    interrupted.fail_call = 2;
    interrupted.fail_errno = EINTR;
    EXPECT_EQ(run_file(interrupted, again_out, again_err), 0);
    EXPECT_EQ(again_out, out);
    EXPECT_EQ(again_err, err);
    EXPECT_EQ(testing::reads().calls, 7);
    ::unlink(path);
}

TEST(Ring, CopySpans) {
    for (int i = 0; i < ring_size; i++) {
        sc.input_ring[i] = static_cast<uint8_t>('a' + i % 26);
    }
    struct row {
        int from;
        int to;
    };
    const row rows[] = {{0, 1}, {5, 12}, {1020, 1030}, {2047, 0}, {2040, 8}, {1024, 0}, {0, 1024}, {1500, 476}};
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.from << " to " << r.to);
        std::string want;
        for (int p = r.from; p != r.to; p = (p + 1) % ring_size) {
            want += static_cast<char>(sc.input_ring[p]);
        }
        char* text = ring_copy(sc, words, r.from, r.to);
        EXPECT_EQ(std::strlen(text), static_cast<std::size_t>((r.to - r.from + ring_size) % ring_size));
        EXPECT_EQ(text, want);
    }
    arena_release(words);
}

}  // namespace
}  // namespace kalo
