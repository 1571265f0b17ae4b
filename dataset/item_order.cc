#include "dataset/item_order.h"

#include <algorithm>

namespace {

// Counts of inserted positions, prefix sums in O(log n).
class fenwick_counts {
 public:
  explicit fenwick_counts(std::size_t n) : tree_(n + 1, 0) {}
  void add(std::size_t position) {
    for (std::size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }
  // Inserted positions below `end`.
  std::uint64_t below(std::size_t end) const {
    std::uint64_t sum = 0;
    for (std::size_t i = end; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }

 private:
  std::vector<std::uint64_t> tree_;
};

}  // namespace

double estimated_triple_joins(const std::vector<item_entry>& in_order, std::uint32_t min_count,
                              std::uint32_t n_transactions) {
  std::vector<std::uint32_t> supports;
  supports.reserve(in_order.size());
  for (const item_entry& e : in_order) supports.push_back(e.count);
  std::sort(supports.begin(), supports.end());
  // Walking the order backwards, the tree holds the supports of the items
  // after the current one; its later partners are those whose support reaches
  // min_count * n / its own.
  const double product = static_cast<double>(min_count) * n_transactions;
  fenwick_counts later(supports.size());
  double joins = 0;
  std::uint64_t inserted = 0;
  for (auto e = in_order.rbegin(); e != in_order.rend(); ++e) {
    const double needed = product / std::max<std::uint32_t>(e->count, 1);
    const auto first_partner =
        std::lower_bound(supports.begin(), supports.end(), needed,
                         [](std::uint32_t s, double v) { return static_cast<double>(s) < v; });
    const double d = static_cast<double>(
        inserted - later.below(static_cast<std::size_t>(first_partner - supports.begin())));
    joins += d * (d - 1) / 2;
    const auto own = std::lower_bound(supports.begin(), supports.end(), e->count);
    later.add(static_cast<std::size_t>(own - supports.begin()));
    ++inserted;
  }
  return joins;
}

bool attribute_order_pays(const std::vector<item_entry>& frequent, bool ascending,
                          std::uint32_t min_count, std::uint32_t n_transactions) {
  std::vector<item_entry> by_support = frequent;
  sort_entries_by(by_support, [](const item_entry& e) { return e.count; });
  std::vector<item_entry> by_attribute = frequent;
  if (ascending)
    sort_entries_by(by_attribute, [](const item_entry& e) { return e.attr; });
  else
    sort_entries_by(by_attribute, [](const item_entry& e) { return ~e.attr; });
  return estimated_triple_joins(by_attribute, min_count, n_transactions) <=
         kAttributeJoinsFactor * estimated_triple_joins(by_support, min_count, n_transactions);
}
