// The real benchmark datasets (gzipped FIMI in ../shared/data): for every hop
// value, and under constraints, the output equals the brute-force reference;
// memory caps and forced internal choices change no byte of it. Skipped when
// the data directory is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/judge.h"
#include "tests/support/process.h"
#include "tests/support/ranks.h"
#include "tests/support/reference_miner.h"
#include "tests/support/sanitizer.h"

namespace {

std::string gz_path(const std::string& name) {
  return KESTREL_SOURCE_DIR "/../shared/data/" + name + ".dat.gz";
}

// Unpacks name.dat.gz into a new directory (kept when a run fails); the
// reference output for each sigma.
struct unpacked {
  std::string name;
  test_dir dir;
  reference::Transactions tx;
  explicit unpacked(const std::string& n) : name(n), dir("real-" + name) {
    run_io gzip;
    gzip.program = "/bin/gzip";
    gzip.stdout_path = dir.file(name + ".dat");
    if (kestrel_run(dir.path(), {"-dc", gz_path(name)}, gzip).finish().exit_status != 0 ||
        !reference::parse_number_lines(read_file(name + ".dat"), true, &tx).empty())
      tx.clear();
  }
  std::vector<std::string> expected(std::uint32_t sigma) const {
    reference::Query q;
    q.sigma = sigma;
    return reference::mine(tx, {}, false, q).lines;
  }
};

#define SKIP_WITHOUT(name) \
  if (!path_exists(gz_path(name))) GTEST_SKIP() << gz_path(name)

std::vector<std::string> run_args(const std::string& name, std::uint32_t sigma, int hop) {
  return {"input", name + ".dat",         "output", "out.txt",
          "sigma", std::to_string(sigma), "hop",    std::to_string(hop)};
}

void check_dataset(const std::string& name, const std::vector<std::uint32_t>& supports) {
  SKIP_WITHOUT(name);
  unpacked data(name);
  ASSERT_FALSE(data.tx.empty()) << "cannot unpack " << gz_path(name);
  bool all_ok = true;
  for (std::uint32_t sigma : supports) {
    const std::vector<std::string> expected = data.expected(sigma);
    // With ranks, hop 6 keeps levels 3 to 5 on the ranks' own files.
    for (int hop : {-1, 2, 3, mpi_ranks() > 0 ? 6 : 4, 100}) {
      const run_outcome run = run_kestrel(data.dir.path(), run_args(name, sigma, hop));
      std::string report = judge_run(run, expected, 0);
      if (report.empty() && mpi_ranks() > 0)
        report = mpi_difference(data.dir.path(), run_args(name, sigma, hop), run);
      all_ok = all_ok && report.empty();
      EXPECT_EQ(report, "") << name << " sigma " << sigma << " hop " << hop << "\n" << run.command;
    }
  }
  if (!all_ok) data.dir.keep();
}

TEST(RealData, ChessEqualsReferenceForEveryHop) { check_dataset("chess", {2900, 2700, 2500}); }
TEST(RealData, MushroomEqualsReferenceForEveryHop) {
  check_dataset("mushroom", {4000, 3000, 2000});
}
TEST(RealData, RetailEqualsReferenceForEveryHop) { check_dataset("retail", {1000, 500, 300}); }
TEST(RealData, T10I4D100KEqualsReferenceForEveryHop) {
  check_dataset("T10I4D100K", {1000, 500, 300});
}

// Constraints on real data against the reference, on each in-memory layout:
// the convertible ones, whose order's constraint makes the joins skip rows
// (with a prefix of a high or a low value, too), or which are tested when
// written with the items in ascending support; and a monotone and a loose one
// beside them. Attribute row 0 is id * 37 mod 100.
TEST(RealData, ConstrainedRunsEqualTheReference) {
  // A constraint on attribute row 0 with threshold t, or (t < 0) "supseteq"
  // of the item -t.
  auto on = [](const char* keyword, std::int32_t t) {
    reference::RefConstraint c;
    c.keyword = t < 0 ? "supseteq" : keyword;
    c.attr = t < 0 ? -1 : 0;
    c.threshold = t < 0 ? 0 : t;
    if (t < 0) c.list = {static_cast<std::uint32_t>(-t)};
    return c;
  };
  const std::vector<std::vector<reference::RefConstraint>> sets = {
      {on("avggeq2", 55)},
      {on("", -90), on("avggeq2", 65)},  // 90: value 30
      {on("", -34), on("avgleq2", 40)},  // 34: value 58
      {on("medleq2", 40), on("sumgeq", 150)},
      {on("rangeleq2", 70), on("varleq", 600)},
      {on("maxgeq2", 80), on("minleq2", 30)},
  };
  for (const auto& [name, sigma] :
       {std::pair<const char*, std::uint32_t>{"mushroom", 1500}, {"chess", 2600}}) {
    SKIP_WITHOUT(name);
    unpacked data(name);
    ASSERT_FALSE(data.tx.empty()) << name;
    reference::AttributeRows rows(1);
    std::string attributes;
    for (std::uint32_t id = 0; id < 200; ++id) {
      rows[0].push_back(id * 37 % 100);
      attributes += std::to_string(rows[0].back()) + " ";
    }
    write_file(data.dir.file("attr.txt"), attributes + "\n");
    for (std::size_t i = 0; i < sets.size(); ++i) {
      reference::Query q;
      q.sigma = sigma;
      q.constraints = sets[i];
      const reference::MineResult expected = reference::mine(data.tx, rows, true, q);
      std::vector<std::string> args = {"input",
                                       std::string(name) + ".dat",
                                       "output",
                                       "out.txt",
                                       "sigma",
                                       std::to_string(sigma),
                                       "attributes",
                                       "attr.txt",
                                       "testing.vertical_layout",
                                       i % 2 ? "lists" : "bits",
                                       "threads",
                                       i % 3 ? "2" : "1",
                                       "testing.item_order",
                                       (i / 2) % 2 ? "support" : "joins"};
      for (const reference::RefConstraint& c : sets[i])
        args.insert(args.end(), {c.keyword, c.parameter_text()});
      const run_outcome run = run_kestrel(data.dir.path(), args);
      std::string report = judge_run(run, expected.lines, expected.prefix.size());
      if (report.empty() && mpi_ranks() > 0) report = mpi_difference(data.dir.path(), args, run);
      EXPECT_EQ(report, "") << run.command;
      if (!report.empty()) data.dir.keep();
    }
  }
}

// A run under a small memory cap, or with one of its own choices forced, beside
// the same run without: the same output file, and the rows they show.
struct same_output_case {
  const char* name;
  std::vector<std::string> both;     // options of both runs
  std::vector<std::string> changed;  // options of the second run only
  const char* shown;  // a pattern the second run's rows match and the first's do not, or null
  bool same_rows;     // every column of the rows but times and passes alike
  const char* ranks_shown = nullptr;  // repeated by kestrel-mpi, whose rows match this
  const char* address_kib = nullptr;  // the second run under this address-space limit
};

std::vector<std::string> args_of(const same_output_case& c, const char* output, bool changed) {
  std::vector<std::string> a = {"input", std::string(c.name) + ".dat", "output", output};
  a.insert(a.end(), c.both.begin(), c.both.end());
  if (changed) a.insert(a.end(), c.changed.begin(), c.changed.end());
  return a;
}

void expect_same_output(const test_dir& dir, const same_output_case& c) {
  const std::vector<std::string> plain = args_of(c, "plain.txt", false);
  std::vector<std::string> changed = args_of(c, "changed.txt", true);
  const run_outcome plain_run = run_kestrel(dir.path(), plain);
  run_io io;
  if (c.address_kib != nullptr) {
    io.program = "/bin/sh";
    std::string script = std::string("ulimit -v ") + c.address_kib + " && exec \"$0\"";
    for (const std::string& a : changed) script += " '" + a + "'";
    changed = {"-c", script, KESTREL_BIN};
  }
  const run_outcome changed_run = run_kestrel(dir.path(), changed, io);
  SCOPED_TRACE(changed_run.command);
  EXPECT_EQ(plain_run.exit_status, 0) << plain_run.stderr_text;
  EXPECT_EQ(changed_run.exit_status, 0) << changed_run.stderr_text;
  const std::string expected = read_file("plain.txt");
  EXPECT_GT(expected.size(), 10000u);
  EXPECT_TRUE(read_file("changed.txt") == expected);
  if (c.shown != nullptr) {
    const std::regex shown(c.shown);
    EXPECT_TRUE(std::regex_search(changed_run.stdout_text, shown)) << changed_run.stdout_text;
    EXPECT_FALSE(std::regex_search(plain_run.stdout_text, shown)) << plain_run.stdout_text;
  }
  if (c.same_rows) {
    EXPECT_EQ(without_times_or_passes(changed_run.stdout_text),
              without_times_or_passes(plain_run.stdout_text));
  }
  EXPECT_FALSE(path_exists("dataset.tmp.level0"));
  EXPECT_FALSE(path_exists("dataset.tmp.level1"));
  if (c.ranks_shown != nullptr && mpi_ranks() > 0) {
    std::string ranks_rows;
    EXPECT_EQ(mpi_difference(dir.path(), changed, changed_run, &ranks_rows), "");
    EXPECT_TRUE(std::regex_search(ranks_rows, std::regex(c.ranks_shown))) << ranks_rows;
  }
}

// Choices that must not change a byte of the output, each beside the run that
// makes its own:
// - chess under `memory 1`: the middle levels are counted out of core in chunks,
//   one pass each (the ranks sum the counts of every chunk rather than hand
//   rank 0 their records); the loose constraint makes the passes carry their
//   flags to the pass that prunes; with hop 7 the last chunk's pass fills the
//   bit matrix instead.
// - retail under `memory 1`: 1,857 frequent items get their pair counters in
//   blocks of rows, one pass each, shown at the end of level 2's row.
// - In-memory levels outgrowing the budget spill to a file beside "dataset.tmp"
//   window by window, and the next level is joined from there; their rows show
//   the windows as passes. Under a small cap (key patterns on the bit matrix),
//   or with the windows planned against one byte (tid-lists, diffuse levels).
// - Under an address-space limit mushroom's levels spill where building them
//   whole ran out of memory; on two threads under a looser one the threads
//   share the main arena (arenas of their own reserved 128 MiB of the 166 MiB).
// - Every level's supports folded, on one thread and on two (mushroom's deep
//   levels fold by themselves at low supports, chess's do not); the other
//   subsets of key-pattern candidates looked up for all of them, or for a
//   sample only (the candidates not examined feed the next levels' inferences).
// Only the cases with ranks_shown run under kestrel-mpi.
TEST(RealData, SmallCapsAndForcedChoicesWriteTheSameOutput) {
  using args = std::vector<std::string>;
  const args chess_avg = {"sigma", "2000", "attributes", "attr.txt", "avgleq", "[0,45]"};
  const args capped = {"memory", "1"}, window = {"testing.level_window_bytes", "1"};
  const char* const blocks = R"( 2: \t scan[^\n]* \t 4 passes\n)";
  const char* const spilled = R"(: \t zax[^\n]* passes\n)";
  const char* const key_spilled = R"(: \t zaxdk[^\n]* passes\n)";
  std::vector<same_output_case> cases = {
      {"chess", chess_avg, capped, R"( passes\n 8: \t hop )", true,
       R"( passes\n\( \t counts summed over )"},
      {"chess", chess_avg, capped, R"( passes\n 8: \t zax)", false, ""},
      {"chess", {"sigma", "1500"}, {"memory", "2"}, key_spilled, true},
      {"mushroom", {"sigma", "500"}, capped, key_spilled, true},
      {"mushroom", {"sigma", "1500", "testing.vertical_layout", "lists"}, window, spilled, true},
      {"mushroom", {"sigma", "300"}, {"threads", "1"}, R"( passes\n)", false, nullptr, "20000"},
      {"mushroom", {"sigma", "300"}, {"threads", "2"}, nullptr, false, nullptr, "170000"},
      {"retail", {"sigma", "100", "hop", "2"}, capped, blocks, false, ""},
      {"retail", {"sigma", "100", "hop", "3"}, capped, blocks, false, ""},
      {"retail",
       {"sigma", "20", "hop", "2", "testing.vertical_layout", "lists"},
       window,
       spilled,
       true},
      {"T10I4D100K", {"sigma", "20", "hop", "2"}, window, R"(: \t zaxs[^\n]* passes\n)", true},
  };
  cases[0].both.insert(cases[0].both.end(), {"hop", "100"});
  cases[1].both.insert(cases[1].both.end(), {"hop", "7"});
  for (const char* name : {"mushroom", "chess"})
    for (const char* threads : {"1", "2"})
      for (const args& forced :
           {args{"testing.folded_supports_from", "1"}, args{"testing.key_subsets", "all"},
            args{"testing.key_subsets", "sampled"}}) {
        const char* sigma = std::string(name) == "chess" ? "1800" : "400";
        cases.push_back({name, {"sigma", sigma, "threads", threads}, forced, nullptr, false});
      }
  // Each dataset unpacked once.
  std::stable_sort(cases.begin(), cases.end(),
                   [](const auto& a, const auto& b) { return std::string(a.name) < b.name; });
  std::string not_run;
  std::unique_ptr<unpacked> data;
  for (const same_output_case& c : cases) {
    if (mpi_ranks() > 0 && c.ranks_shown == nullptr) continue;
    // The sanitizer runtime needs far more address space than any limit leaves.
    if (kSanitizedBuild && c.address_kib != nullptr) {
      not_run += " (an address-space limit under a sanitizer)";
      continue;
    }
    if (!path_exists(gz_path(c.name))) {
      not_run += " " + gz_path(c.name);
      continue;
    }
    if (data == nullptr || data->name != c.name) {
      if (data != nullptr && HasFailure()) data->dir.keep();
      data.reset();  // first: the new directory becomes the working one
      data = std::make_unique<unpacked>(c.name);
      std::string attributes;
      for (int id = 0; id < 80; ++id) attributes += std::to_string(id * 37 % 100) + " ";
      write_file("attr.txt", attributes + "\n");
    }
    expect_same_output(data->dir, c);
  }
  if (data != nullptr && HasFailure()) data->dir.keep();
  // The cases that could run ran; the test shows as skipped when any could not
  // (a failure above stays a failure).
  if (!not_run.empty()) GTEST_SKIP() << "not run:" << not_run;
}

}  // namespace
