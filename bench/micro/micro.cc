// In-process costs: whole searches through run and through the C
// interface (kalo.h), the cost of one
// node of the walk, and one evaluation of typical conditions by the tree
// walk (eval_expr) and by their compiled form (eval_compiled).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/io.h"
#include "driver/driver.h"
#include "kalo.h"
#include "expr/expr.h"
#include "parse/parse.h"
#include "scan/scan.h"
#include "solve/solve.h"
#include "solve/solve_testing.h"
#include "support/reports.h"

namespace {

// ---- Whole searches ---------------------------------------------------------

struct puzzle {
    const char* name;
    const char* text;
};

// The suite (bench/puzzles) and the classic alphametics (bench/classic),
// with their solution counts: a run that finds another count is an error.
struct search_puzzle {
    const char* name;
    const char* text;
    int solutions;
};

constexpr search_puzzle searches[] = {
    {"send_more_money", "SEND+MORE=MONEY\n", 25},
    {"send_more_money_leading", "SEND+MORE=MONEY\nS>0\nM>0\n", 1},
    {"two_squared", "TWO*TWO=SQUARE\n", 3},
    {"chain", "P+Q=R\nR+S=T\nQ-S=1\nP>5\n", 1},
    {"quotient_remainder", "ABC/(D%E)=FG\nABC%(D%E)=H\n", 282},
    {"halves_99999", "ABCDE+FGHIJ=99999\nABCDE>FGHIJ\n", 1920},
    {"halves_negative", "ABCDE+FGHIJ<0\n", 0},
    {"planets", "SATURN+URANUS+NEPTUNE+PLUTO=PLANETS\n", 1},
    // Sums whose words wrap 32 bits (bench/wrapping): one whose long words
    // cancel, one whose words are random.
    {"wrapping/cinco", "CINCO+OITO+DEZ+ONZE+DEZOITO+VINTE+CENTOEDEZOITO=CENTOENOVENTA\nC>0\nO>0\nD>0\nV>0\n", 1},
    {"wrapping/long_words", "ZGADZUYAPMDDDWDGYGD+AYZZWYMYYZU+PGWPOUPMWGWYUU=ZGADZGDWOPPAMDOWDZW\nZ>0\nA>0\nP>0\n", 1},
    {"classic/cross_roads_danger", "CROSS+ROADS=DANGER\nC>0\nR>0\nD>0\n", 1},
    {"classic/donald_gerald_robert", "DONALD+GERALD=ROBERT\nD>0\nG>0\nR>0\n", 1},
    {"classic/donald_gerald_robert_any", "DONALD+GERALD=ROBERT\n", 1},
    {"classic/forty_ten_ten_sixty", "FORTY+TEN+TEN=SIXTY\nF>0\nT>0\nS>0\n", 1},
    {"classic/eleven_nine_five_five_thirty", "ELEVEN+NINE+FIVE+FIVE=THIRTY\nE>0\nN>0\nF>0\nT>0\n", 1},
    {"classic/many_words_tests",
     "SO+MANY+MORE+MEN+SEEM+TO+SAY+THAT+THEY+MAY+SOON+TRY+TO+STAY+AT+HOME+SO+AS+TO+SEE+OR+HEAR+THE+SAME+ONE+"
     "MAN+TRY+TO+MEET+THE+TEAM+ON+THE+MOON+AS+HE+HAS+AT+THE+OTHER+TEN=TESTS\nS>0\nM>0\nT>0\nA>0\nH>0\nO>0\n",
     1},
};

// The reports in a run's output; -1 when it is no run's output.
int solutions_in(const std::string& out) {
    kalo::testing::reports_read got = kalo::testing::read_reports(out);
    return got.error.empty() ? static_cast<int>(got.reports.size()) : -1;
}

void run_search(benchmark::State& state, const std::string& text, bool equation_rules = true, int solutions = -1) {
    std::string out;
    std::string err;
    for (auto _ : state) {
        out.clear();
        err.clear();
        kalo::run_options options;
        options.watch_terminal = false;
        kalo::solve_switches switches{.equation_rules = equation_rules};
        kalo::solve_testing_use(&switches, nullptr);
        int status = kalo::run(kalo::run_source{nullptr, &text}, kalo::run_streams{&out, &err}, options);
        kalo::solve_testing_use(nullptr, nullptr);
        if (status != 0) {
            state.SkipWithError(err.c_str());
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (solutions >= 0 && solutions_in(out) != solutions) {
        state.SkipWithError("not the puzzle's number of solutions");
    }
}

// The same searches through the C interface, on one handle that keeps its
// buffers from solve to solve, its output into two strings as above.
void append(void* ctx, const char* bytes, size_t n) {
    static_cast<std::string*>(ctx)->append(bytes, n);
}

void api_search(benchmark::State& state, const std::string& text, int solutions) {
    std::string out;
    std::string err;
    kalo_run* run = kalo_new();
    kalo_set_output(run, append, nullptr, &out);
    for (auto _ : state) {
        out.clear();
        if (kalo_solve(run, text.data(), text.size()) != 0) {
            state.SkipWithError("kalo_solve failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    kalo_free(run);
    if (solutions_in(out) != solutions) {
        state.SkipWithError("not the puzzle's number of solutions");
    }
}

// The one condition holds nowhere, mentions all ten letters and may wrap,
// so every one of the 9,864,101 nodes is visited and each of the 3,628,800
// leaves tests it; nothing is written but the closing line.
void walk_per_node(benchmark::State& state) {
    run_search(state, "ABCDEFGHIJ=1\n");
    state.counters["per_node"] = benchmark::Counter(
        9864101.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- Conditions -------------------------------------------------------------

constexpr puzzle conditions[] = {
    {"p_gt_5", "P>5\n"},
    {"send_more_money", "SEND+MORE=MONEY\n"},
    {"halves_negative", "ABCDE+FGHIJ<0\n"},
    {"ten_digits_negative", "ABCDEFGHIJ<0\n"},
    {"two_squared", "TWO*TWO=SQUARE\n"},
    {"quotient", "ABC/(D%E)=FG\n"},
    {"planets", "SATURN+URANUS+NEPTUNE+PLUTO=PLANETS\n"},
};

// One parsed and planned condition, and an evaluator over its letters.
struct condition {
    std::string text;
    kalo::arena nodes;
    kalo::scanner input{};
    kalo::puzzle parsed{};
    kalo::plan order{};
    kalo::eval_state eval;

    explicit condition(const std::string& t) : text(t) {
        kalo::run_io io;
        kalo::io_start(io, nullptr, nullptr);
        input.io = &io;
        kalo::input_from_memory(input, text.data(), text.size());
        kalo::parse_input(parsed, input, nodes);
        kalo::plan_search(parsed, order);
        input.io = nullptr;
        eval.letter_map = order.letter_map;
    }
    ~condition() { kalo::arena_release(nodes); }
    const kalo::expr_node* root() const { return order.cond_list[0]; }
};

// Digit assignments to evaluate under, the same for every benchmark.
constexpr std::size_t assignment_count = 256;
using assignment = std::array<int16_t, 10>;

const std::vector<assignment>& assignments() {
    static const std::vector<assignment> all = [] {
        std::vector<assignment> v(assignment_count);
        std::mt19937 random(20240601);
        for (auto& a : v) {
            for (int k = 0; k < 10; k++) {
                a[k] = static_cast<int16_t>(k);
            }
            std::shuffle(a.begin(), a.end(), random);
        }
        return v;
    }();
    return all;
}

template <class Eval>
void run_evaluations(benchmark::State& state, kalo::eval_state& e, Eval eval) {
    const auto& all = assignments();
    std::size_t i = 0;
    for (auto _ : state) {
        std::memcpy(e.digit_slots, all[i].data(), sizeof e.digit_slots);
        i = (i + 1) % assignment_count;
        benchmark::DoNotOptimize(eval());
        e.divzero_flag = 0;
    }
}

// The cost of putting an assignment in place, which every case below pays.
void assign_only(benchmark::State& state) {
    kalo::eval_state e;
    run_evaluations(state, e, [&e] { return e.digit_slots[0]; });
}

void tree_walk(benchmark::State& state, const std::string& text) {
    condition c(text);
    const kalo::expr_node* root = c.root();
    run_evaluations(state, c.eval, [&c, root] { return kalo::eval_expr(c.eval, root); });
}

void compiled(benchmark::State& state, const std::string& text) {
    condition c(text);
    const kalo::compiled_cond program = kalo::compile_expr(c.root(), c.order.letter_map);
    kalo::reserve_eval_stack(c.eval, program.stack_need);
    run_evaluations(state, c.eval, [&c, &program] { return kalo::eval_compiled(c.eval, program); });
}

}  // namespace

int main(int argc, char** argv) {
    for (const search_puzzle& p : searches) {
        benchmark::RegisterBenchmark((std::string("search/") + p.name).c_str(), run_search,
                                     std::string(p.text), true, p.solutions)
            ->Unit(benchmark::kMillisecond);
    }
    for (const search_puzzle& p : searches) {
        benchmark::RegisterBenchmark((std::string("api/") + p.name).c_str(), api_search, std::string(p.text),
                                     p.solutions)
            ->Unit(benchmark::kMillisecond);
    }
    // The same searches with the look-ahead's bounds alone, without its
    // rules for equations.
    for (const search_puzzle& p : searches) {
        benchmark::RegisterBenchmark((std::string("search_bounds_only/") + p.name).c_str(), run_search,
                                     std::string(p.text), false, p.solutions)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("walk_per_node", walk_per_node)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("eval/assign_only", assign_only);
    for (const puzzle& p : conditions) {
        benchmark::RegisterBenchmark((std::string("eval/tree/") + p.name).c_str(), tree_walk,
                                     std::string(p.text));
        benchmark::RegisterBenchmark((std::string("eval/compiled/") + p.name).c_str(), compiled,
                                     std::string(p.text));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
