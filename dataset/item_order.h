// The dense item order of a run with a convertible constraint: its attribute's
// order, or the ascending support order that a run without one takes.
//
// The attribute order lets the first convertible constraint prune the joins
// (a prefix that fails it has no extension that holds it); the support order
// keeps the items that pair with many others last, so that few groups of
// itemsets sharing their first items are large. On sparse data the attribute
// order can put such items anywhere and multiply the joins of every level: on
// retail at support 5 level 3 met 8 to 14 times the joins, and no convertible
// row there gained on the unconstrained run. Where that happens, the run takes
// the support order and tests the convertible constraints when it writes.
//
// Level 3's joins are estimated from the supports alone, before any pair is
// counted: pairs are taken as frequent where their items would meet often
// enough if they occurred independently (s_a * s_b >= min_count * n), and an
// item with d frequent pairs in which it comes first makes d(d-1)/2 joins.
#pragma once

#include <cstdint>
#include <vector>

#include "dataset/item_counts.h"

// Which order a run with a convertible constraint takes: by the estimate below,
// or always one of them (tests use this to reach both on small data).
enum class convertible_item_order { by_joins, attribute, support };

// Level 3's estimated joins when the items of `in_order` (supports in count)
// are numbered in that order.
double estimated_triple_joins(const std::vector<item_entry>& in_order, std::uint32_t min_count,
                              std::uint32_t n_transactions);

// Whether the frequent items (ascending id; attr set to the attribute) are
// better numbered in the attribute's order (ascending or descending, ties by
// id) than in ascending support: unless the estimate has the attribute order
// meet more than kAttributeJoinsFactor times the joins.
constexpr double kAttributeJoinsFactor = 3.0;
bool attribute_order_pays(const std::vector<item_entry>& frequent, bool ascending,
                          std::uint32_t min_count, std::uint32_t n_transactions);
