// The solution report: "Solution N:", the letters with their digits and the
// conditions printed with digits, written straight into the output buffer
// from a template made at the first solution.  Its texts are those of
// report_format.h.
#include <cstring>
#include <type_traits>

#include "common/fatal.h"
#include "common/io.h"
#include "expr/expr.h"
#include "solve/report_format.h"
#include "solve/solve.h"

namespace kalo {
namespace {

constexpr std::size_t copy_step = 16;

// An item of the assignment line ("L=d "): the letter, item_equals, the
// digit and item_end, written as one word of item_word's size.
constexpr std::size_t digit_at = 1 + item_equals.size();
constexpr std::size_t item_size = digit_at + 1 + item_end.size();
using item_word = std::conditional_t<item_size <= sizeof(uint32_t), uint32_t, uint64_t>;
static_assert(item_size <= sizeof(item_word), "an item of the assignment line fits one word");

// "Solution N:" and the assignment line.  put_head writes up to head_room
// bytes, some past the end it returns (the number is copied in one piece,
// each item as a whole word).
constexpr std::size_t head_room = report_heading.size() + sizeof report_state::number_text +
                                  report_heading_end.size() + item_size * 10 + (sizeof(item_word) - item_size) +
                                  assignment_end.size();

// The template is made at the first solution: a puzzle without one never
// holds its printout (as large as the puzzle) beside its trees.  Letters
// whose digits stand side by side in the printout and come from
// consecutive slots (a word whose letters are consecutive variables) are
// patched as one run.
void make_template(const plan& o, report_state& r) {
    // Counted only as far as the buffer goes: a larger printout is never
    // walked in full here.
    std::size_t room = out_buffer_size - head_room - copy_step;
    std::size_t size = report_end.size();
    for (int p = 0; p < o.cond_count && size <= room; p++) {
        size += printout_size(o.input_conds[p], room);
    }
    r.ready = true;
    r.plain = size > room;
    if (r.plain) {
        return;  // printed from the trees at every solution: no template
    }
    for (int p = 0; p < o.cond_count; p++) {
        add_printout(r.body, o.letter_map, o.input_conds[p]);
    }
    r.body.text.append(report_end);
    r.body_size = r.body.text.size();
    r.body.text.append(copy_step, '\0');
    r.runs.clear();
    for (const print_patch& patch : r.body.patches) {
        if (!r.runs.empty()) {
            digit_run& last = r.runs.back();
            if (last.offset + last.length == patch.offset && last.slot + last.length == patch.slot) {
                last.length++;
                continue;
            }
        }
        r.runs.push_back(digit_run{patch.offset, patch.slot, 1});
    }
}

}  // namespace

// Counts on in decimal text, so a report never divides.
void report_number_next(report_state& r) {
    int i = r.number_length - 1;
    while (i >= 0 && r.number_text[i] == '9') {
        r.number_text[i] = '0';
        i--;
    }
    if (i >= 0) {
        r.number_text[i]++;
    } else {
        std::memmove(r.number_text + 1, r.number_text, static_cast<std::size_t>(r.number_length));
        r.number_text[0] = '1';
        r.number_length++;
    }
}

void report_number_set(report_state& r, uint64_t n) {
    char digits[20];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    r.number_length = k;
    for (int i = 0; i < k; i++) {
        r.number_text[i] = digits[k - 1 - i];
    }
}

namespace {

// Writes the letters in ascending order of their digits, "L=d " each.
// Every digit's item is written in turn and the line moves on only past
// digits in use, so there is no branch per digit; what a digit without a
// letter leaves behind is overwritten next (head_room allows for it).  An
// item is built as an item_word whose bytes are those of the text in
// memory, whatever the byte order: adding a unit, the value of one byte 1,
// adds 1 to that byte, with no carry (each byte stays below 256).
struct item_bytes {
    char b[sizeof(item_word)];
};

constexpr item_bytes unit_at(std::size_t i) {
    item_bytes u{};
    u.b[i] = 1;
    return u;
}

// The item with a letter of byte 0 and the digit 0.
constexpr item_bytes item_text() {
    item_bytes t{};
    for (std::size_t i = 0; i < item_equals.size(); i++) {
        t.b[1 + i] = item_equals[i];
    }
    t.b[digit_at] = '0';
    for (std::size_t i = 0; i < item_end.size(); i++) {
        t.b[digit_at + 1 + i] = item_end[i];
    }
    return t;
}

item_word word_of(const item_bytes& bytes) {
    item_word v;
    std::memcpy(&v, bytes.b, sizeof v);
    return v;
}

char* put_assignment(const plan& o, const int16_t* digit_slots, char* p) {
    int n = o.var_count;
    if (n == 0) {
        return p;
    }
    uint8_t letter_of[10] = {};  // no letter is byte 0: NUL never gets into a word
    for (int k = 0; k < n; k++) {
        letter_of[digit_slots[k]] = o.var_table[k];
    }
    const item_word digit_unit = word_of(unit_at(digit_at));
    const item_word letter_unit = word_of(unit_at(0));
    item_word item = word_of(item_text());
    for (int g = 0; g < 10; g++) {
        item_word v = item + letter_unit * letter_of[g];
        std::memcpy(p, &v, sizeof v);
        p += letter_of[g] != 0 ? item_size : 0;
        item += digit_unit;
    }
    std::memcpy(p, assignment_end.data(), assignment_end.size());
    return p + assignment_end.size();
}

// Copies n bytes, 1 to 16, with at most two stores of a fixed size that
// overlap in the middle.
inline void put_run(char* dst, const char* src, unsigned n) {
    if (n >= 8) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(dst, src, 2);
        std::memcpy(dst + n - 2, src + n - 2, 2);
    } else {
        *dst = *src;
    }
}


char* put_head(const plan& o, const report_state& r, const int16_t* slots, char* p) {
    std::memcpy(p, report_heading.data(), report_heading.size());
    p += report_heading.size();
    std::memcpy(p, r.number_text, sizeof r.number_text);
    p += r.number_length;
    std::memcpy(p, report_heading_end.data(), report_heading_end.size());
    return put_assignment(o, slots, p + report_heading_end.size());
}

}  // namespace

void report_prepare(const plan& o, report_state& r) {
    if (!r.ready) {
        make_template(o, r);
    }
}

std::size_t report_room(const report_state& r) {
    return head_room + r.body_size + copy_step;
}

// Copies of fixed size, which the compiler turns into a few moves, where
// copies of the exact length would each call the library.
char* put_report(const plan& o, const report_state& r, const int16_t* slots, char* p) {
    p = put_head(o, r, slots, p);
    std::size_t body_size = r.body_size;
    const char* body = r.body.text.data();  // padded to whole steps
    for (std::size_t i = 0; i < body_size; i += copy_step) {
        std::memcpy(p + i, body + i, copy_step);
    }
    // Locals only: a store through a char pointer may alias anything,
    // which would reload the slots and the run list at every digit.
    char digit[max_vars + 8];
    for (int k = 0; k < max_vars; k++) {
        digit[k] = static_cast<char>('0' + slots[k]);
    }
    const digit_run* run = r.runs.data();
    const digit_run* run_end = run + r.runs.size();
    for (; run != run_end; run++) {
        put_run(p + run->offset, digit + run->slot, run->length);
    }
    return p + body_size;
}

void write_report(const plan& o, const report_state& r, eval_state& e) {
    if (r.plain) {
        // Too big for the buffer in one piece: the plain way.
        char head[head_room];
        char* end = put_head(o, r, e.digit_slots, head);
        out_bytes(*e.io, head, static_cast<std::size_t>(end - head));
        for (int p = 0; p < o.cond_count; p++) {
            print_expr(e, o.input_conds[p]);
        }
        out_bytes(*e.io, report_end.data(), report_end.size());
        mark_report_end(*e.io, e.io->out.pos);
    } else {
        run_io& io = *e.io;
        out_make_room(io, report_room(r));
        char* end = put_report(o, r, e.digit_slots, io.out.pos);
        io.out.pos = end;
        mark_report_end(io, end);
    }
}

// The report goes straight into the output buffer with copies of fixed
// size.  (Measured: a third off the time of ABCDEFGHIJ=ABCDEFGHIJ, which
// reports all 3,628,800 assignments; bench/RESULTS.md has its time against
// bench/limit/reports and the machine.)
namespace {

// The first report makes the template (or finds the printout too large
// for one), and one too large is printed from the trees: both take time
// that grows with the puzzle file, not with the walk, and are timed.
[[gnu::noinline]] void write_slow_report(const plan& o, walk& w) {
    auto begun = std::chrono::steady_clock::now();
    report_prepare(o, w.report);
    w.solution_count++;
    report_number_next(w.report);
    write_report(o, w.report, w.eval);
    w.report_time += std::chrono::steady_clock::now() - begun;
}

}  // namespace

namespace {

inline void write_solution(const plan& o, walk& w) {
    if (!w.report.ready || w.report.plain) [[unlikely]] {
        write_slow_report(o, w);
    } else {
        w.solution_count++;
        report_number_next(w.report);
        write_report(o, w.report, w.eval);
    }
    if (out_is_terminal(*w.eval.io)) {
        out_flush(*w.eval.io);
    }
}

// A caller of the run is told of the solution first, and may stop the
// search there: nothing is written after this report.  A run without
// report text only counts it; one with a limit ends at it, after the
// stop (a stop from the last solution's callback is still a stop).
[[gnu::noinline]] void write_careful_solution(const plan& o, walk& w, search_control& c) {
    if (c.on_solution != nullptr) {
        tell_solution(c, o, static_cast<uint64_t>(w.solution_count) + 1, w.eval.digit_slots);
    }
    if (w.reports) {
        write_solution(o, w);
    } else {
        w.solution_count++;
    }
    if (c.stop.load(std::memory_order_relaxed)) {
        fatal("Yes.", 2);
    }
    if (static_cast<uint64_t>(w.solution_count) == w.limit) {
        throw limit_reached{};
    }
}

}  // namespace

void report_solution(const plan& o, walk& w) {
    if (w.careful) [[unlikely]] {
        write_careful_solution(o, w, *w.control);
    } else {
        write_solution(o, w);
    }
}

}  // namespace kalo
