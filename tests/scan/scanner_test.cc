// The scanner: byte classes, the packed transition table walked state by
// state, the tokens and echo of whole inputs, illegal bytes and long words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "common/io.h"
#include "scan/scan.h"
#include "scan/scripted_reads.h"

namespace kalo {
namespace {

// The scanner under test and the arena of its words.
scanner sc;
arena words;
run_io sc_io;  // the scanner's output: each test points it where it looks

// ---- What the tables are meant to say, read from the spellings -----------
//
// A reading of operator_table by another method than the scanner's tables:
// a state stands for the text read so far, and a byte leads on where that
// text and the byte are the spelling of a token.

// The tokens the scanner returns, spelt: every symbol from num_t up to the
// negation node, which is no token.
std::vector<std::pair<std::string, int16_t>> spelt_tokens() {
    std::vector<std::pair<std::string, int16_t>> tokens;
    for (int16_t code = num_t + 1; code < uminus; code++) {
        tokens.emplace_back(operator_of(code).spelling, code);
    }
    return tokens;
}

uint8_t intended_class(int b) {
    if (b == 9 || b == 10 || b == 13 || b == 32) {
        return blank_class;
    }
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 128 && b <= 254)) {
        return word_class;
    }
    for (const auto& [text, code] : spelt_tokens()) {
        if (b != 0 && text.find(static_cast<char>(b)) != std::string::npos) {
            return static_cast<uint8_t>(b);
        }
    }
    return illegal_class;
}

int16_t intended_move(int16_t state, uint8_t c) {
    if (c == word_class) {
        return state == start_state || state == word_state ? word_state : dead_state;
    }
    std::string so_far;
    if (state != start_state) {
        bool known = false;
        for (const auto& [text, code] : spelt_tokens()) {
            if (token_state(code) == state) {
                so_far = text;
                known = true;
            }
        }
        if (!known) {
            return dead_state;
        }
    }
    for (const auto& [text, code] : spelt_tokens()) {
        if (text == so_far + static_cast<char>(c)) {
            return token_state(code);
        }
    }
    return dead_state;
}

// ---- Scanning a whole text in process ------------------------------------

struct scanned {
    std::string tokens;  // words as their text, other tokens as spelled
    std::string echo;
    bool failed = false;
    std::string message;
    int status = 0;
};

using token_reader = token (*)(scanner&, arena&);

// Calls next_token (or `read`) until the end of input or a fatal error;
// checks on the way that only words carry text, that word_length is the
// text's length, that a short word's slot is zero past it, and that the end
// repeats silently.
scanned scan_text(const std::string& input, token_reader read = next_token) {
    static std::string keep;
    keep = input;
    scanned r;
    arena_release(words);
    io_start(sc_io, nullptr, &r.echo);
    sc.io = &sc_io;
    input_from_memory(sc, keep.data(), keep.size());
    try {
        scan_start(sc);
        for (;;) {
            token t = read(sc, words);
            EXPECT_EQ(t.text != nullptr, t.code == num_t);
            if (t.code == num_t) {
                const auto length = static_cast<std::size_t>(sc.word_length);
                EXPECT_EQ(length, std::string(t.text).size());
                // A short word's slot may be read whole: zero past the word.
                for (std::size_t i = length; i <= word_in_place && length <= word_in_place; i++) {
                    EXPECT_EQ(t.text[i], '\0') << "byte " << i << " of " << t.text;
                }
            }
            if (t.code == no_t) {
                echo_flush(sc_io);
                std::size_t echoed = r.echo.size();
                EXPECT_EQ(read(sc, words).code, no_t);
                echo_flush(sc_io);
                EXPECT_EQ(r.echo.size(), echoed);
                break;
            }
            if (!r.tokens.empty()) {
                r.tokens += ' ';
            }
            r.tokens += t.code == num_t ? t.text : operator_of(t.code).spelling;
        }
    } catch (const fatal_error& e) {
        r.failed = true;
        r.message = e.message;
        r.status = e.status;
    }
    echo_flush(sc_io);
    sc.io = nullptr;
    return r;
}

// ---- Tables --------------------------------------------------------------

TEST(ScanTables, ClassOfEveryByte) {
    for (int b = 0; b < 256; b++) {
        SCOPED_TRACE(::testing::Message() << "byte " << b);
        EXPECT_EQ(class_table[b], intended_class(b));
    }
}

TEST(ScanTables, MoveOfEveryStateAndClass) {
    for (int16_t s = 1; s < scan_state_count; s++) {
        for (int c = 0; c < 256; c++) {
            SCOPED_TRACE(::testing::Message() << "state " << s << ", class " << c);
            EXPECT_EQ(scan_move(s, static_cast<uint8_t>(c)), intended_move(s, static_cast<uint8_t>(c)));
        }
    }
}

// The scanner reads its moves by byte: each is the move on the byte's class.
TEST(ScanTables, MoveOfEveryStateAndByte) {
    for (int16_t s = 1; s < scan_state_count; s++) {
        for (int b = 0; b < 256; b++) {
            SCOPED_TRACE(::testing::Message() << "state " << s << ", byte " << b);
            EXPECT_EQ(byte_moves.next[s][b], intended_move(s, intended_class(b)));
        }
    }
}

// The word's byte ranges that the scanner tests many bytes at a time by.
TEST(ScanTables, WordBytesAreTheWordClass) {
    for (int b = 0; b < 256; b++) {
        SCOPED_TRACE(::testing::Message() << "byte " << b);
        EXPECT_EQ(word_byte(static_cast<uint8_t>(b)), intended_class(b) == word_class);
    }
}

// The bytes that make a token alone, whatever follows: those spelling a
// token that no longer spelling begins with ("+", "=", but not "<").
TEST(ScanTables, OneByteTokens) {
    for (int b = 0; b < 256; b++) {
        SCOPED_TRACE(::testing::Message() << "byte " << b);
        int16_t alone = no_t;
        for (const auto& [text, code] : spelt_tokens()) {
            if (text == std::string(1, static_cast<char>(b))) {
                alone = code;
            }
        }
        for (const auto& [text, code] : spelt_tokens()) {
            if (text.size() > 1 && text[0] == static_cast<char>(b)) {
                alone = no_t;
            }
        }
        EXPECT_EQ(one_byte_token[static_cast<std::size_t>(b)], alone);
    }
    EXPECT_EQ(one_byte_token['+'], add_t);
    EXPECT_EQ(one_byte_token['<'], no_t);
}

// A few states by number: a token's state is its code and two.
TEST(ScanTables, KnownStates) {
    EXPECT_EQ(scan_state_count, 17);
    EXPECT_EQ(scan_move(start_state, word_class), 3);
    EXPECT_EQ(scan_move(start_state, '+'), 4);
    EXPECT_EQ(scan_move(start_state, '<'), 11);
    EXPECT_EQ(scan_move(11, '>'), 15);
    EXPECT_EQ(scan_move(13, '='), 16);
    EXPECT_EQ(scan_move(12, '='), dead_state);
    EXPECT_EQ(token_of_state[16], ge_t);
}

// word_end against a byte-by-byte walk of the table, for a word starting
// at every position of the ring and ending on every byte that is not of a
// word, short of, at or past the end of its half (the bytes past the half
// hold words and ends alike, and decide nothing).
TEST(ScanTables, WordEndAtEveryPositionAgreesWithTheTable) {
    std::vector<uint8_t> words_only;
    std::vector<uint8_t> enders;
    for (int b = 0; b < 256; b++) {
        (intended_class(b) == word_class ? words_only : enders).push_back(static_cast<uint8_t>(b));
    }
    std::srand(1802);
    std::vector<uint8_t> ring(ring_size);  // on its own, so a read past the ring is caught
    for (int round = 0; round < 6; round++) {
        for (int at = 0; at < ring_size; at++) {
            for (auto& b : ring) {
                b = std::rand() % 4 == 0 ? enders[std::rand() % enders.size()]
                                         : words_only[std::rand() % words_only.size()];
            }
            // A word of 0 to 40 bytes, or now and then one that runs long.
            int length = round == 5 ? std::rand() % 1100 : std::rand() % 41;
            for (int i = at; i < at + length && i < ring_size; i++) {
                ring[i] = words_only[std::rand() % words_only.size()];
            }
            if (at + length < ring_size) {
                ring[at + length] = enders[(at + round) % enders.size()];
            }
            const int limit = at < half_size ? half_size : ring_size;
            int expected = at;
            while (expected < limit && byte_moves.next[word_state][ring[expected]] == word_state) {
                expected++;
            }
            ASSERT_EQ(word_end(ring.data(), at, limit), expected) << "at " << at << ", round " << round;
        }
    }
}

// ---- Tokens and echo -----------------------------------------------------

TEST(Scanner, Tokens) {
    struct row {
        std::string input;
        std::string tokens;
    };
    const row rows[] = {
        // relations: the longest run the automaton allows, never backing up
        {"<=", "<="},
        {"<>", "<>"},
        {">=", ">="},
        {"=<", "= <"},
        {"=>", "= >"},
        {"><", "> <"},
        {"<<", "< <"},
        {"==", "= ="},
        {"<=>", "<= >"},
        {"<>=", "<> ="},
        {">==", ">= ="},
        {"< =", "< ="},
        // words and operators
        {"12AB3", "12AB3"},
        {"3A-2", "3A - 2"},
        {"A B", "A B"},
        {"A+B-C*D/E%F", "A + B - C * D / E % F"},
        {"((-A))", "( ( - A ) )"},
        {"--A", "- - A"},
        {"\x80" "A\xfe" "9\xc3\xa9", "\x80" "A\xfe" "9\xc3\xa9"},
        {"x0Y\t=\n\n  1", "x0Y = 1"},
        {"A\rB", "AB"},  // a carriage return never reaches the scanner
        // the end of input
        {"", ""},
        {" \t\n \n", ""},
        {"AB", "AB"},
        {std::string("A=B\x1a" "C,", 6), "A = B"},
        {"A=B\xff" "C,", "A = B"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.input);
        scanned s = scan_text(r.input);
        EXPECT_FALSE(s.failed) << s.message;
        EXPECT_EQ(s.tokens, r.tokens);
    }
}

TEST(Scanner, EchoIsTheInputAsTheRingGetsIt) {
    struct row {
        std::string input;
        std::string echo;
    };
    const row rows[] = {
        {"  A=B\n", "  A=B\n"},
        {"\n\n", "\n\n"},
        {"P+Q=R\r\nP>5\r\n", "P+Q=R\nP>5\n"},
        {"\rA\r=\rB\r", "A=B"},
        {std::string("A=B\n\x1a" "C=D\n", 9), "A=B\n"},
        {"A=B\n\xff" "C=D\n", "A=B\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.input);
        EXPECT_EQ(scan_text(r.input).echo, r.echo);
    }
}

// A UTF-8 byte-order mark as the file's first three bytes is echoed and
// skipped; a part of one, or one anywhere else (after a dropped carriage
// return, or with one inside it, too), is three letters like any bytes 128
// to 254.
TEST(Scanner, ByteOrderMarkOnlyAtTheStart) {
    const std::string mark = "\xEF\xBB\xBF";
    struct row {
        const char* name;
        std::string input;
        std::string tokens;
    };
    const row rows[] = {
        {"at the start", mark + "AB=1", "AB = 1"},
        {"right before a word's end", mark + "A", "A"},
        {"alone", mark, ""},
        {"then another", mark + mark + "A", mark + "A"},
        {"part of one", "\xEF\xBB", "\xEF\xBB"},
        {"part of one, then a word", "\xEF\xBB" "A=1", "\xEF\xBB" "A = 1"},
        {"after a blank", " " + mark + "A", mark + "A"},
        {"after a line end", "A=1\n" + mark + "B=2", "A = 1 " + mark + "B = 2"},
        {"after a carriage return", "\r" + mark + "A", mark + "A"},
        {"a carriage return inside it", "\xEF\r\xBB\xBF" "A", mark + "A"},
        {"carriage returns after it", mark + "\r\rA", "A"},
        {"across the halves", std::string(1023, ' ') + mark + "A", mark + "A"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        scanned s = scan_text(r.input);
        EXPECT_FALSE(s.failed) << s.message;
        EXPECT_EQ(s.tokens, r.tokens);
        std::string ring_bytes = r.input;  // the echo: every byte but the carriage returns
        ring_bytes.erase(std::remove(ring_bytes.begin(), ring_bytes.end(), '\r'), ring_bytes.end());
        EXPECT_EQ(s.echo, ring_bytes);
    }
}

// The mark at the start of a file that comes a byte per read is skipped
// all the same, and one behind a carriage return is not: the file's first
// three bytes decide, however the reads cut them.
TEST(Scanner, ByteOrderMarkReadAByteAtATime) {
    struct row {
        const char* name;
        std::string input;
        std::string word;  // the first token's text
        std::string echo;  // up to its end
    };
    const row rows[] = {
        {"the mark", "\xEF\xBB\xBF" "AB=1\n", "AB", "\xEF\xBB\xBF" "AB"},
        {"after a carriage return", "\r\xEF\xBB\xBF" "AB=1\n", "\xEF\xBB\xBF" "AB", "\xEF\xBB\xBF" "AB"},
        {"a carriage return inside it", "\xEF\xBB\r\xBF" "AB=1\n", "\xEF\xBB\xBF" "AB", "\xEF\xBB\xBF" "AB"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        char path[] = "/tmp/kalo-scan-XXXXXX";
        int fd = ::mkstemp(path);
        ASSERT_GE(fd, 0);
        ::unlink(path);
        ASSERT_EQ(::write(fd, r.input.data(), r.input.size()), static_cast<ssize_t>(r.input.size()));
        ::lseek(fd, 0, SEEK_SET);
        testing::read_script one_byte;
        one_byte.most = 1;
        testing::scripted_reads reads(one_byte);
        std::string err;
        io_start(sc_io, nullptr, &err);
        sc = scanner{};
        sc.io = &sc_io;
        input_from_fd(sc, fd);
        scan_start(sc);
        token t = next_token(sc, words);
        ASSERT_EQ(t.code, num_t);
        EXPECT_EQ(std::string(t.text, static_cast<std::size_t>(sc.word_length)), r.word);
        echo_flush(sc_io);
        sc.io = nullptr;
        EXPECT_EQ(err, r.echo);
        EXPECT_GE(testing::reads().calls, 3);
        ::close(fd);
        arena_release(words);
    }
}

TEST(Scanner, TokensAcrossHalvesAndTheEndOfTheRing) {
    struct row {
        const char* name;
        std::string input;
        std::string tokens;
    };
    const row rows[] = {
        {"word across 1023 and 1024", std::string(1022, ' ') + "ABCD=E", "ABCD = E"},
        {"exactly 1024 bytes", std::string(1020, ' ') + "A=BC", "A = BC"},
        {"exactly 2048 bytes", std::string(2044, ' ') + "A<=B", "A <= B"},
        {"word across 2047 and 0", std::string(2046, ' ') + "XYZW=1", "XYZW = 1"},
        {"relation across 2047 and 0", std::string(2047, ' ') + "<=A", "<= A"},
        {"over 4096 bytes", std::string(2040, ' ') + "P+Q=R\n" + std::string(2949, '\n') + "PQRS>1\n", "P + Q = R PQRS > 1"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        scanned s = scan_text(r.input);
        EXPECT_FALSE(s.failed) << s.message;
        EXPECT_EQ(s.tokens, r.tokens);
        EXPECT_TRUE(s.echo == r.input);
    }
}

// The token taken whole inside a half and the byte-by-byte way must agree
// on every input: the same tokens, texts, echo and errors, wherever the
// tokens fall against the ends of the halves and of the ring.
TEST(Scanner, TakingATokenWholeAgreesWithTakingItByteByByte) {
    const char* pieces[] = {"+", "-", "*", "/", "%", "(", ")", "<", "=", ">", "<=", "<>", ">=",
                            " ", "\n", "\t", "  \n "};
    std::srand(18);
    for (int round = 0; round < 40; round++) {
        std::string input;
        while (input.size() < 6000) {
            int pick = std::rand() % 40;
            if (pick < 20) {  // a word of 1 to 20 bytes, now and then a long one
                std::size_t n = pick == 0 ? 300 + static_cast<std::size_t>(std::rand() % 700)
                                          : 1 + static_cast<std::size_t>(std::rand() % 20);
                for (std::size_t i = 0; i < n; i++) {
                    input += "AZaz09\x80\xfe"[std::rand() % 8];
                }
            } else {
                input += pieces[static_cast<std::size_t>(pick - 20) % std::size(pieces)];
            }
        }
        if (round % 4 == 3) {  // an illegal byte somewhere
            input[static_cast<std::size_t>(std::rand()) % input.size()] = ',';
        }
        SCOPED_TRACE(::testing::Message() << "round " << round);
        scanned whole = scan_text(input);
        scanned bytewise = scan_text(input, next_token_slow);
        EXPECT_TRUE(whole.tokens == bytewise.tokens);
        EXPECT_TRUE(whole.echo == bytewise.echo);
        EXPECT_EQ(whole.failed, bytewise.failed);
        EXPECT_EQ(whole.message, bytewise.message);
        if (!whole.failed) {
            EXPECT_TRUE(whole.echo == input);
        }
        if (HasFailure()) {
            break;
        }
    }
}

// ---- Illegal bytes and over-long words -----------------------------------

TEST(Scanner, IllegalBytes) {
    struct row {
        const char* name;
        std::string input;
        std::string tokens;  // returned before the error
        std::string echo;
    };
    const row rows[] = {
        {"comma right after a word", "AB,CD=E", "AB", "AB,"},
        {"form feed", "A\fB", "A", "A\f"},
        {"vertical tab", "A=\vB", "A =", "A=\v"},
        {"NUL", std::string("A\0B", 3), "A", std::string("A\0", 2)},
        {"period", "A=B.5", "A = B", "A=B."},
        {"underscore", "A_B", "A", "A_"},
        {"after blanks", "A\n  ;", "A", "A\n  ;"},
        {"first byte", "!A", "", "!"},
        {"byte 127", "A=B\x7f", "A = B", "A=B\x7f"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        scanned s = scan_text(r.input);
        EXPECT_TRUE(s.failed);
        EXPECT_EQ(s.message, "Error: illegal character.");
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.tokens, r.tokens);
        EXPECT_EQ(s.echo, r.echo);
    }
}

TEST(Scanner, IllegalByteIsReportedOnTheNextCall) {
    std::string err;
    std::string input = "AB,";
    io_start(sc_io, nullptr, &err);
    sc.io = &sc_io;
    input_from_memory(sc, input.data(), input.size());
    scan_start(sc);
    token t = next_token(sc, words);
    echo_flush(sc_io);
    EXPECT_EQ(t.code, num_t);
    EXPECT_STREQ(t.text, "AB");
    EXPECT_EQ(err, "AB");  // the comma is not consumed yet
    EXPECT_THROW(next_token(sc, words), fatal_error);
    echo_flush(sc_io);
    EXPECT_EQ(err, "AB,");
    sc.io = nullptr;
    arena_release(words);
}

// Every single byte as a whole file: what its class makes of it.
TEST(Scanner, EveryByteAlone) {
    for (int b = 0; b < 256; b++) {
        SCOPED_TRACE(::testing::Message() << "byte " << b);
        std::string input(1, static_cast<char>(b));
        scanned s = scan_text(input);
        uint8_t c = intended_class(b);
        if (b == 13 || b == 26 || b == 255) {  // never reaches the scanner or ends the input
            EXPECT_FALSE(s.failed);
            EXPECT_EQ(s.tokens, "");
            EXPECT_EQ(s.echo, "");
        } else if (c == illegal_class) {
            EXPECT_TRUE(s.failed);
            EXPECT_EQ(s.echo, input);
        } else {
            EXPECT_FALSE(s.failed);
            EXPECT_EQ(s.tokens, c == blank_class ? "" : input);
            EXPECT_EQ(s.echo, input);
        }
    }
}

// A word of `n` bytes whose every position is told apart by its neighbours.
std::string long_word(std::size_t n) {
    std::string w(n, 'A');
    for (std::size_t i = 0; i < n; i++) {
        w[i] = static_cast<char>(i % 7 == 0 ? '0' + i / 7 % 10 : 'A' + i % 26);
    }
    return w;
}

TEST(Scanner, WordOf1024BytesWholeAnywhereInTheRing) {
    const std::string word = long_word(max_word_length);
    for (int offset = 0; offset < ring_size; offset++) {
        SCOPED_TRACE(::testing::Message() << "word at " << offset);
        std::string input = std::string(static_cast<std::size_t>(offset), ' ') + word + "=1\n";
        scanned s = scan_text(input);
        EXPECT_FALSE(s.failed) << s.message;
        EXPECT_TRUE(s.tokens == word + " = 1");
        EXPECT_TRUE(s.echo == input);
        if (HasFailure()) {
            break;
        }
    }
}

TEST(Scanner, WordOf1025BytesRefused) {
    const std::string word = long_word(max_word_length + 1);
    for (int offset = 0; offset < ring_size; offset++) {
        SCOPED_TRACE(::testing::Message() << "word at " << offset);
        std::string blanks(static_cast<std::size_t>(offset), '\n');
        scanned s = scan_text(blanks + word + "=1\n");
        EXPECT_TRUE(s.failed);
        EXPECT_EQ(s.message, "Error: number word too long.");
        EXPECT_EQ(s.status, 1);
        EXPECT_TRUE(s.echo == blanks + word.substr(0, max_word_length));
        if (HasFailure()) {
            break;
        }
    }
}

TEST(Scanner, StopsReadingAtAnIllegalByte) {
    std::string input = "A=B\n," + std::string(1 << 20, ' ');
    char path[] = "/tmp/kalo-scan-XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::unlink(path);
    ASSERT_EQ(::write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::lseek(fd, 0, SEEK_SET);
    std::string err;
    io_start(sc_io, nullptr, &err);
    sc.io = &sc_io;
    testing::scripted_reads counting;
    input_from_fd(sc, fd);
    scan_start(sc);
    EXPECT_EQ(next_token(sc, words).code, num_t);
    EXPECT_EQ(next_token(sc, words).code, eq_t);
    EXPECT_EQ(next_token(sc, words).code, num_t);
    EXPECT_THROW(next_token(sc, words), fatal_error);
    echo_flush(sc_io);
    sc.io = nullptr;
    EXPECT_EQ(err, "A=B\n,");
    EXPECT_EQ(testing::reads().calls, 1);  // one block of the megabyte
    ::close(fd);
    arena_release(words);
}

}  // namespace
}  // namespace kalo
